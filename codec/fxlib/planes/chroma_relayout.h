#pragma once
// Chroma moved between planar and semi-planar layouts, 8-bit samples widened
// to 16 as byte * 256, and the alpha of 16-bit four-component pixels taken
// into a plane of its own. Strides are signed byte counts, each plane its own.
// Rows go one by one (only the luma plane of i420_to_nv16 and rgba64_to_a16
// collapse a gap-free picture into one run); a width or height of 0 or less
// writes nothing. Where a 4:2:0 source feeds 4:2:2, each source chroma row is
// written to two destination rows.
#include <cstdint>

namespace fxlib {

// The luma plane copied; source chroma row r (width / 2 Cb and Cr bytes)
// interleaved Cb first into destination rows 2r and 2r + 1, for the
// height / 2 source rows. An odd last row takes the last source chroma row; a
// one-row picture has no chroma row and gets none.
void i420_to_nv16(const uint8_t* source_y, int32_t source_y_stride, const uint8_t* source_cb,
                  int32_t source_cb_stride, const uint8_t* source_cr, int32_t source_cr_stride,
                  uint8_t* destination_y, int32_t destination_y_stride, uint8_t* destination_cbcr,
                  int32_t destination_cbcr_stride, int32_t width, int32_t height);

// width Cb and width Cr bytes per source row to 2 * width words Cb * 256,
// Cr * 256, ... in destination rows 2r and 2r + 1, for height source rows.
void i420_uv_to_p216_uv(const uint8_t* source_cb, int32_t source_cb_stride, const uint8_t* source_cr,
                        int32_t source_cr_stride, uint8_t* destination, int32_t destination_stride, int32_t width,
                        int32_t height);

// width words of each plane per row interleaved, first plane first.
void interleave_uv_u16(const uint8_t* first, int32_t first_stride, const uint8_t* second, int32_t second_stride,
                       uint8_t* destination, int32_t destination_stride, int32_t width, int32_t height);

// width bytes per source row to width words byte * 256 in destination rows
// 2r and 2r + 1, for height source rows.
void nv12_uv_to_p216_uv(const uint8_t* source, int32_t source_stride, uint8_t* destination,
                        int32_t destination_stride, int32_t width, int32_t height);

// The fourth 16-bit component of each 8-byte pixel, unchanged; one run when
// the picture has one row or strides width * 8 and width * 2.
void rgba64_to_a16(const uint8_t* source, int32_t source_stride, uint8_t* destination, int32_t destination_stride,
                   int32_t width, int32_t height);

}  // namespace fxlib
