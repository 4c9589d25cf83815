#pragma once
// Row kernels from 4-byte RGB pixels to packed 4:2:2 video in UYVY byte
// order: plain UYVY (the fourth source byte ignored), UYVY with a separate
// 8-bit alpha plane (uyva), uyva that also reports whether every alpha byte
// was 255 (opaque_test), and UYVY with each pixel's colour scaled by its own
// alpha first (premultiply, that is composited over black).
//
// Pixel pair k (pixels 2k, 2k + 1) becomes the bytes U, Y(2k), V, Y(2k + 1)
// at offset 4k: Y = 16 + floor(SY / 128) per pixel, U = 128 + floor(SCb / 256)
// of pixel 2k alone and V = 128 + floor(SCr / 256) of pixel 2k + 1 alone. The
// alpha plane gets each converted pixel's fourth byte at offset i. A count
// below 2 converts nothing; an odd last pixel is neither read nor written.
// Blocks of 8 pixels, then pairs; both give the same bytes, except in the
// premultiply kernels (see there). The opaque_test kernels return true when
// count is at least 2 and every alpha byte they wrote is 255; the blue-first
// uyva kernels without test return true, the red-first ones nothing.
//
// _aa, _au, _ua, _uu: whether the source and the UYVY destination are 16-byte
// aligned; the alpha plane needs no alignment. All four write the same bytes.
#include <cstdint>

namespace fxlib {

#define FXLIB_DECLARE_UYVA(RESULT, NAME)                                                     \
    RESULT NAME##_aa(const uint8_t* source, uint8_t* uyvy, uint8_t* alpha, int32_t count); \
    RESULT NAME##_au(const uint8_t* source, uint8_t* uyvy, uint8_t* alpha, int32_t count); \
    RESULT NAME##_ua(const uint8_t* source, uint8_t* uyvy, uint8_t* alpha, int32_t count); \
    RESULT NAME##_uu(const uint8_t* source, uint8_t* uyvy, uint8_t* alpha, int32_t count);
#define FXLIB_DECLARE_UYVY(NAME)                                              \
    void NAME##_aa(const uint8_t* source, uint8_t* uyvy, int32_t count); \
    void NAME##_au(const uint8_t* source, uint8_t* uyvy, int32_t count); \
    void NAME##_ua(const uint8_t* source, uint8_t* uyvy, int32_t count); \
    void NAME##_uu(const uint8_t* source, uint8_t* uyvy, int32_t count);

FXLIB_DECLARE_UYVA(void, rgba_to_uyva_bt709)
FXLIB_DECLARE_UYVA(void, rgba_to_uyva_bt601)
FXLIB_DECLARE_UYVA(bool, rgba_to_uyva_opaque_test_bt709)
FXLIB_DECLARE_UYVA(bool, rgba_to_uyva_opaque_test_bt601)
FXLIB_DECLARE_UYVA(bool, bgra_to_uyva_bt709)
FXLIB_DECLARE_UYVA(bool, bgra_to_uyva_bt601)
FXLIB_DECLARE_UYVA(bool, bgra_to_uyva_opaque_test_bt709)
FXLIB_DECLARE_UYVA(bool, bgra_to_uyva_opaque_test_bt601)

FXLIB_DECLARE_UYVY(rgba_to_uyvy_bt709)
FXLIB_DECLARE_UYVY(rgba_to_uyvy_bt601)
FXLIB_DECLARE_UYVY(bgra_to_uyvy_bt709)
FXLIB_DECLARE_UYVY(bgra_to_uyvy_bt601)
// BT.709 with green 80 in luma, each pixel's colour weighted by its alpha A.
// Blocks of 8: every colour byte c becomes floor(c * A / 256) before the
// weights apply. Trailing pairs weight the sums instead:
// Y = 16 + floor(SY * A / 32768), U = 128 + floor(SCb * A / 65536) of pixel
// 2k, V = 128 + floor(SCr * A / 65536) of pixel 2k + 1. The two forms may
// differ by one code value; A = 0 gives 128, 16, 128, 16. Which form a pixel
// gets depends only on its position: the first 8 * floor(count / 8) pixels
// take the block form.
FXLIB_DECLARE_UYVY(rgba_to_uyvy_premultiply_bt709)
FXLIB_DECLARE_UYVY(bgra_to_uyvy_premultiply_bt709)

#undef FXLIB_DECLARE_UYVA
#undef FXLIB_DECLARE_UYVY

}  // namespace fxlib
