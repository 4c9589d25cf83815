#pragma once
// Planar 8-bit YCbCr to packed pixels, moving bytes only (no colour
// arithmetic). Chroma sample k of a chroma row serves pixels 2k and 2k + 1;
// every destination row gets exactly the bytes of its width / 2 pixel pairs,
// so the last pixel of an odd width and any row padding keep their bytes.
// Strides are signed byte counts (negative walks upwards). A height of 0 or
// less, a luma stride of 0 or a width below 2 writes nothing.
#include <cstdint>

namespace fxlib {

// i420 (chroma planes of width / 2 samples and height / 2 rows) to UYVY:
// Cb[k], Y[2k], Cr[k], Y[2k + 1]. Chroma row j serves rows 2j and 2j + 1; the
// last row of an odd height takes the last chroma row, and a picture of one
// row, which has no chroma row, is not written.
void i420_to_uyvy(const uint8_t* source_y, int32_t source_y_stride, const uint8_t* source_cb,
                  int32_t source_cb_stride, const uint8_t* source_cr, int32_t source_cr_stride,
                  uint8_t* destination, int32_t destination_stride, int32_t width, int32_t height);

// i420 to YUVA (4 bytes per pixel: Y, Cb, Cr, 255), rows as i420_to_uyvy.
void i420_to_yuva(const uint8_t* source_y, int32_t source_y_stride, const uint8_t* source_cb,
                  int32_t source_cb_stride, const uint8_t* source_cr, int32_t source_cr_stride,
                  uint8_t* destination, int32_t destination_stride, int32_t width, int32_t height);

// i422 (one chroma row per row) to UYVY, every row with its own chroma row.
// Planes whose rows lie back to back (luma stride = width, even, chroma
// strides half of it, destination stride twice it) are converted as one run.
void i422_to_uyvy(const uint8_t* source_y, int32_t source_y_stride, const uint8_t* source_cb,
                  int32_t source_cb_stride, const uint8_t* source_cr, int32_t source_cr_stride,
                  uint8_t* destination, int32_t destination_stride, int32_t width, int32_t height);

}  // namespace fxlib
