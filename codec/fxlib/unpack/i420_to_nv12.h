#pragma once
// Planar 8-bit 4:2:0 (Y, Cb, Cr planes) into NV12 (Y plane, then one plane
// of interleaved Cb, Cr pairs): luma copied, chroma interleaved byte by byte,
// no value changed. Width and height in pixels, strides in bytes.
//
// The chroma sources hold height / 2 rows of width / 2 bytes, and the CbCr
// plane gets the same height / 2 rows of width / 2 pairs: for an odd height
// the last picture row has no chroma row of its own (height 5: five Y rows,
// two CbCr rows), and a height of 1 writes no chroma at all. Nothing is
// written for a width or height of 0 or less.
#include <cstdint>

namespace fxlib {

void i420_to_nv12(const uint8_t* y, int32_t y_stride, const uint8_t* cb, int32_t cb_stride, const uint8_t* cr,
                  int32_t cr_stride, uint8_t* nv12_y, int32_t nv12_y_stride, uint8_t* nv12_cbcr,
                  int32_t nv12_cbcr_stride, int32_t width, int32_t height);

}  // namespace fxlib
