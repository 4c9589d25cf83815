#pragma once
// P216 to 8-bit R, G, B, A with the BT.2020 video-range matrix at scale 64,
// from the high byte of every sample: L = 74 * y - 1192, R = (L + 107 * v) >> 6,
// G = (L - (12 * u + 42 * v)) >> 6, B = (L + 137 * u) >> 6 with u = cb - 128,
// v = cr - 128, each clamped to 0..255, A = 255; both pixels of a pair take
// its chroma. Always row by row, 16 pixels a step on AVX2, then 8, then
// pairs, the same bytes on every path; an odd last pixel of a row is not
// written; a width or height of 0 or less writes
// nothing.
#include <cstdint>

namespace fxlib {

void p216_to_rgba_bt2020(const uint8_t* luma, int32_t luma_stride, const uint8_t* chroma, int32_t chroma_stride,
                         uint8_t* destination, int32_t destination_stride, int32_t width, int32_t height);

}  // namespace fxlib
