#pragma once
// Packed 24-bit B, G, R to video-range UYVY with the BT.709 matrix in 1/256:
// Y = 16 + floor((16B + 157G + 47R) / 256) per pixel, U = 128 +
// floor((112B - 87G - 26R) / 256) of the pair's first pixel, V = 128 +
// floor((112R - 102G - 10B) / 256) of its second; no averaging.
//
// bgr24_to_uyvy_bt709 (source, source stride, destination, destination
// stride, width, height): the variant by the 16-byte alignment of each side,
// one run for a picture of one row or with strides width * 3 and width * 2
// (row by row when the run would not fit a 32-bit count), else row by row; a
// width or height of 0 or less converts nothing.
//
// Row kernels (source, destination, count): blocks of 8 pixels while at least
// 32 source bytes remain, then pairs, the same bytes either way. An odd last
// pixel is neither read nor written; a count below 2 writes nothing. The
// source loads are unaligned in every variant, so _ua is _aa and _uu is _au.
#include <cstdint>

namespace fxlib {

void bgr24_to_uyvy_bt709(const uint8_t* source, int32_t source_stride, uint8_t* destination,
                         int32_t destination_stride, int32_t width, int32_t height);

void bgr24_to_uyvy_bt709_aa(const uint8_t* source, uint8_t* destination, int32_t count);
void bgr24_to_uyvy_bt709_au(const uint8_t* source, uint8_t* destination, int32_t count);
void bgr24_to_uyvy_bt709_ua(const uint8_t* source, uint8_t* destination, int32_t count);
void bgr24_to_uyvy_bt709_uu(const uint8_t* source, uint8_t* destination, int32_t count);

}  // namespace fxlib
