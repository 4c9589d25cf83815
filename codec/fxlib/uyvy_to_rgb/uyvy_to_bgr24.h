#pragma once
// Video-range UYVY to packed 24-bit B, G, R (full range), BT.601 or BT.709.
// Both pixels of a pair take the pair's U and V. Each channel is
// clamp((cY * Y + cU * U + cV * V + k * 255) >> 8) in 32-bit integers:
//
//            BT.601: cY, cU, cV, k        BT.709: cY, cU, cV, k
//   B        298,  517,    0, -277        299,  541,    0, -289
//   G        298,  -99, -207,  136        298,  -54, -136,   77
//   R        298,    0,  409, -223        298,    0,  459, -248
//
// Selector uyvy_to_bgr24: matrix 601 takes BT.601, any other value BT.709.
// Entries (source, source stride, destination, destination stride, width,
// height): the variant by the 16-byte alignment of each side, one run for a
// picture of one row or with strides width * 2 and width * 3 (row by row when
// the run would not fit a 32-bit count), else row by row; a width or height
// of 0 or less converts nothing.
//
// Row kernels (source, destination, count): blocks of 16 and 8 pixels (of 32
// first on AVX2), then pairs, the same bytes either way. An odd last pixel is
// neither read past its own two bytes nor written; a count below 2 writes
// nothing. Only the source loads depend on alignment, so _au is _aa and _uu
// is _ua.
#include <cstdint>

namespace fxlib {

void uyvy_to_bgr24(const uint8_t* source, int32_t source_stride, uint8_t* destination, int32_t destination_stride,
                   int32_t width, int32_t height, int32_t matrix);
void uyvy_to_bgr24_bt601(const uint8_t* source, int32_t source_stride, uint8_t* destination,
                         int32_t destination_stride, int32_t width, int32_t height);
void uyvy_to_bgr24_bt709(const uint8_t* source, int32_t source_stride, uint8_t* destination,
                         int32_t destination_stride, int32_t width, int32_t height);

void uyvy_to_bgr24_bt601_aa(const uint8_t* source, uint8_t* destination, int32_t count);
void uyvy_to_bgr24_bt601_au(const uint8_t* source, uint8_t* destination, int32_t count);
void uyvy_to_bgr24_bt601_ua(const uint8_t* source, uint8_t* destination, int32_t count);
void uyvy_to_bgr24_bt601_uu(const uint8_t* source, uint8_t* destination, int32_t count);
void uyvy_to_bgr24_bt709_aa(const uint8_t* source, uint8_t* destination, int32_t count);
void uyvy_to_bgr24_bt709_au(const uint8_t* source, uint8_t* destination, int32_t count);
void uyvy_to_bgr24_bt709_ua(const uint8_t* source, uint8_t* destination, int32_t count);
void uyvy_to_bgr24_bt709_uu(const uint8_t* source, uint8_t* destination, int32_t count);

}  // namespace fxlib
