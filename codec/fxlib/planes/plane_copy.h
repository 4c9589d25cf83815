#pragma once
// Copies of planes and of semi-planar pictures. Strides are signed byte
// counts; a picture whose rows lie back to back (or a single row) is copied
// as one block. A height or width of 0 or less copies nothing. Source and
// destination must not overlap.
#include <cstdint>

namespace fxlib {

// width bytes per row.
void copy_plane_u8(const uint8_t* source, int32_t source_stride, uint8_t* destination, int32_t destination_stride,
                   int32_t width, int32_t height);

// width 2-byte samples (2 x width bytes) per row; used for UYVY rows and
// 16-bit planes.
void copy_plane_u16(const uint8_t* source, int32_t source_stride, uint8_t* destination,
                    int32_t destination_stride, int32_t width, int32_t height);

// width 4-byte pixels (4 x width bytes) per row.
void copy_plane_u32(const uint8_t* source, int32_t source_stride, uint8_t* destination,
                    int32_t destination_stride, int32_t width, int32_t height);

// copy_plane_u32 that also stores through a non-null `opaque` 1 when byte 3
// (alpha) of every copied pixel is 255, else 0, once after the copy; a
// picture without pixels copies nothing and stores 1. With a null `opaque`
// it is copy_plane_u32.
void copy_plane_u32_opaque_test(const uint8_t* source, int32_t source_stride, uint8_t* destination,
                                int32_t destination_stride, int32_t width, int32_t height, uint8_t* opaque);

// NV12 to NV12: the luma plane, then height / 2 chroma rows of
// (width / 2) x 2 bytes (the odd last byte of an odd width is not a pair).
void copy_nv12(const uint8_t* source_y, int32_t source_y_stride, const uint8_t* source_cbcr,
               int32_t source_cbcr_stride, uint8_t* destination_y, int32_t destination_y_stride,
               uint8_t* destination_cbcr, int32_t destination_cbcr_stride, int32_t width, int32_t height);

// NV12 to NV16: the luma plane, then each of the height / 2 source chroma
// rows (width bytes) into destination chroma rows 2r and 2r + 1. The last row
// of an odd height takes the last source chroma row; a single-row picture has
// no source chroma row and gets no chroma.
void nv12_to_nv16(const uint8_t* source_y, int32_t source_y_stride, const uint8_t* source_cbcr,
                  int32_t source_cbcr_stride, uint8_t* destination_y, int32_t destination_y_stride,
                  uint8_t* destination_cbcr, int32_t destination_cbcr_stride, int32_t width, int32_t height);

}  // namespace fxlib
