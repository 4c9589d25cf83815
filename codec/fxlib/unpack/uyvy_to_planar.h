#pragma once
// Packed UYVY split into separate 8-bit planes, sample values unchanged:
// planar 4:2:2 (every chroma row) or planar 4:2:0 (the chroma of rows 0, 2,
// 4, ..., so chroma row k is that of picture row 2k; odd rows give luma
// only). Only whole pixel pairs are converted: the luma byte of an odd last
// pixel is left as it was. Width and height in pixels, strides in bytes;
// nothing is written for a width below 2 or a height of 0 or less.
#include <cstdint>

namespace fxlib {

// Y rows of width bytes; Cb and Cr rows of width / 2 bytes, height rows.
void uyvy_to_i422(const uint8_t* source, int32_t source_stride, uint8_t* y, int32_t y_stride, uint8_t* cb,
                  int32_t cb_stride, uint8_t* cr, int32_t cr_stride, int32_t width, int32_t height);

// As above with (height + 1) / 2 chroma rows.
void uyvy_to_i420(const uint8_t* source, int32_t source_stride, uint8_t* y, int32_t y_stride, uint8_t* cb,
                  int32_t cb_stride, uint8_t* cr, int32_t cr_stride, int32_t width, int32_t height);

}  // namespace fxlib
