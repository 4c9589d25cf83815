#pragma once
// P216 (a plane of 16-bit luma words and a plane of 16-bit Cb, Cr words
// alternating, one chroma row per luma row, values in the high bits) to 8-bit
// UYVY by keeping the high byte of every sample: output byte 2i is the high
// byte of chroma word i (Cb for even i, Cr for odd i), byte 2i + 1 that of
// luma word i. Nothing is rounded. Every pixel of every row is converted, an
// odd last pixel too (it carries a Cb byte and its luma byte).
//
// Arguments: luma, luma stride, chroma, chroma stride, destination,
// destination stride, width, height; strides are signed byte counts. A width
// or height of 0 or less writes nothing. A picture of one row, or whose three
// strides all equal 2 x width, is converted as one run.
#include <cstdint>

namespace fxlib {

void p216_to_uyvy(const uint8_t* luma, int32_t luma_stride, const uint8_t* chroma, int32_t chroma_stride,
                  uint8_t* destination, int32_t destination_stride, int32_t width, int32_t height);

}  // namespace fxlib
