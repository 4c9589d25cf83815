#pragma once
// Planar 8-bit 4:2:0 (Y, Cb, Cr planes) into NV12 (Y plane, then one plane
// of interleaved Cb, Cr pairs): luma copied, chroma interleaved byte by byte,
// no value changed. Width and height in pixels, strides in bytes.
//
// The chroma sources hold height / 2 rows of width / 2 bytes. The CbCr plane
// gets one row per two picture rows, rounded up: for an odd height its last
// row serves the last picture row alone and repeats the last chroma row,
// so that no row of the picture is left without chroma. A height of 1 has no
// chroma to read, and its CbCr row is left as it was. Nothing is written for
// a width or height of 0 or less.
#include <cstdint>

namespace fxlib {

void i420_to_nv12(const uint8_t* y, int32_t y_stride, const uint8_t* cb, int32_t cb_stride, const uint8_t* cr,
                  int32_t cr_stride, uint8_t* nv12_y, int32_t nv12_y_stride, uint8_t* nv12_cbcr,
                  int32_t nv12_cbcr_stride, int32_t width, int32_t height);

}  // namespace fxlib
