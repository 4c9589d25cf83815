#pragma once
// Row kernels from 4-byte RGB pixels to packed 4:2:2 video in UYVY byte
// order: plain UYVY (the fourth source byte ignored), UYVY with a separate
// 8-bit alpha plane (uyva), uyva that also reports whether every alpha byte
// was 255 (opaque_test), and UYVY with each pixel's colour scaled by its own
// alpha first (premultiplied, that is composited over black).
//
// Pixel pair k (pixels 2k, 2k + 1) becomes the bytes U, Y(2k), V, Y(2k + 1)
// at offset 4k: Y = 16 + floor(SY / 128) per pixel, U = 128 + floor(SCb / 256)
// of pixel 2k alone and V = 128 + floor(SCr / 256) of pixel 2k + 1 alone. The
// alpha plane gets each converted pixel's fourth byte at offset i. A count
// below 2 converts nothing; an odd last pixel is neither read nor written.
// Blocks of 8 pixels, then pairs; both give the same bytes, except in the
// premultiplied kernel (see there). The opaque_test kernels return true when
// count is at least 2 and every alpha byte they wrote is 255.
//
// _aa, _au, _ua, _uu: whether the source and the UYVY destination are 16-byte
// aligned; the alpha plane needs no alignment. All four write the same bytes.
#include <cstdint>

namespace fxlib {

void rgba_to_uyva_bt709_aa(const uint8_t* source, uint8_t* uyvy, uint8_t* alpha, int32_t count);
void rgba_to_uyva_bt709_au(const uint8_t* source, uint8_t* uyvy, uint8_t* alpha, int32_t count);
void rgba_to_uyva_bt709_ua(const uint8_t* source, uint8_t* uyvy, uint8_t* alpha, int32_t count);
void rgba_to_uyva_bt709_uu(const uint8_t* source, uint8_t* uyvy, uint8_t* alpha, int32_t count);

bool rgba_to_uyva_opaque_test_bt709_aa(const uint8_t* source, uint8_t* uyvy, uint8_t* alpha, int32_t count);
bool rgba_to_uyva_opaque_test_bt709_au(const uint8_t* source, uint8_t* uyvy, uint8_t* alpha, int32_t count);
bool rgba_to_uyva_opaque_test_bt709_ua(const uint8_t* source, uint8_t* uyvy, uint8_t* alpha, int32_t count);
bool rgba_to_uyva_opaque_test_bt709_uu(const uint8_t* source, uint8_t* uyvy, uint8_t* alpha, int32_t count);

void rgba_to_uyva_bt601_aa(const uint8_t* source, uint8_t* uyvy, uint8_t* alpha, int32_t count);
void rgba_to_uyva_bt601_au(const uint8_t* source, uint8_t* uyvy, uint8_t* alpha, int32_t count);
void rgba_to_uyva_bt601_ua(const uint8_t* source, uint8_t* uyvy, uint8_t* alpha, int32_t count);
void rgba_to_uyva_bt601_uu(const uint8_t* source, uint8_t* uyvy, uint8_t* alpha, int32_t count);

bool rgba_to_uyva_opaque_test_bt601_aa(const uint8_t* source, uint8_t* uyvy, uint8_t* alpha, int32_t count);
bool rgba_to_uyva_opaque_test_bt601_au(const uint8_t* source, uint8_t* uyvy, uint8_t* alpha, int32_t count);
bool rgba_to_uyva_opaque_test_bt601_ua(const uint8_t* source, uint8_t* uyvy, uint8_t* alpha, int32_t count);
bool rgba_to_uyva_opaque_test_bt601_uu(const uint8_t* source, uint8_t* uyvy, uint8_t* alpha, int32_t count);

void rgba_to_uyvy_bt709_aa(const uint8_t* source, uint8_t* uyvy, int32_t count);
void rgba_to_uyvy_bt709_au(const uint8_t* source, uint8_t* uyvy, int32_t count);
void rgba_to_uyvy_bt709_ua(const uint8_t* source, uint8_t* uyvy, int32_t count);
void rgba_to_uyvy_bt709_uu(const uint8_t* source, uint8_t* uyvy, int32_t count);

void rgba_to_uyvy_bt601_aa(const uint8_t* source, uint8_t* uyvy, int32_t count);
void rgba_to_uyvy_bt601_au(const uint8_t* source, uint8_t* uyvy, int32_t count);
void rgba_to_uyvy_bt601_ua(const uint8_t* source, uint8_t* uyvy, int32_t count);
void rgba_to_uyvy_bt601_uu(const uint8_t* source, uint8_t* uyvy, int32_t count);

void bgra_to_uyvy_bt601_aa(const uint8_t* source, uint8_t* uyvy, int32_t count);
void bgra_to_uyvy_bt601_au(const uint8_t* source, uint8_t* uyvy, int32_t count);
void bgra_to_uyvy_bt601_ua(const uint8_t* source, uint8_t* uyvy, int32_t count);
void bgra_to_uyvy_bt601_uu(const uint8_t* source, uint8_t* uyvy, int32_t count);
// BT.709 with green 80 in luma, each pixel's colour weighted by its alpha A.
// Blocks of 8: every colour byte c becomes floor(c * A / 256) before the
// weights apply. Trailing pairs weight the sums instead:
// Y = 16 + floor(SY * A / 32768), U = 128 + floor(SCb * A / 65536) of pixel
// 2k, V = 128 + floor(SCr * A / 65536) of pixel 2k + 1. The two forms may
// differ by one code value; A = 0 gives 128, 16, 128, 16.
void rgba_to_uyvy_premultiplied_bt709_uu(const uint8_t* source, uint8_t* uyvy, int32_t count);

}  // namespace fxlib
