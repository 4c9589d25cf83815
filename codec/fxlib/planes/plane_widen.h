#pragma once
// 8-bit samples widened to 16 bits as v x 256 (v in the high byte, 0 in the
// low byte, little-endian). Strides are signed byte counts; a height or width
// of 0 or less writes nothing. Source and destination must not overlap.
#include <cstdint>

namespace fxlib {

// width bytes per source row into width 16-bit samples per destination row;
// one run when the rows lie back to back or there is one row.
void plane_u8_to_u16(const uint8_t* source, int32_t source_stride, uint8_t* destination,
                     int32_t destination_stride, int32_t width, int32_t height);
// The same, under the name the NVDEC decoder widens its alpha planes with.
void expand_plane_u8_to_u16(const uint8_t* source, int32_t source_stride, uint8_t* destination,
                            int32_t destination_stride, int32_t width, int32_t height);

// NV12 to P216: luma as plane_u8_to_u16; each of the height / 2 source chroma
// rows (its first width bytes, Cb, Cr, ...) widened into destination chroma
// rows 2r and 2r + 1. The last row of an odd height takes the last source
// chroma row; a single-row picture has no source chroma row and gets no
// chroma.
void nv12_to_p216(const uint8_t* source_y, int32_t source_y_stride, const uint8_t* source_cbcr,
                  int32_t source_cbcr_stride, uint8_t* destination_y, int32_t destination_y_stride,
                  uint8_t* destination_cbcr, int32_t destination_cbcr_stride, int32_t width, int32_t height);

}  // namespace fxlib
