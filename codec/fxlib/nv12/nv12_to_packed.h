#pragma once
// NV12 (8-bit luma plane and a half-height plane of interleaved Cb, Cr byte
// pairs) to packed UYVY and to packed 4:4:4 YUVA; no arithmetic, bytes only.
//
// Arguments: luma, luma stride, chroma, chroma stride, destination,
// destination stride, width, height (strides signed byte counts). Chroma pair
// k of chroma row j serves pixels 2k and 2k + 1 of luma rows 2j and 2j + 1.
//   nv12_to_uyvy: Cb, Y of pixel 2k, Cr, Y of pixel 2k + 1 at byte 4k.
//   nv12_to_yuva: Y, Cb, Cr, 255 per pixel at byte 4x.
// Each row converts width / 2 pairs; the last pixel of an odd width is neither
// read nor written. The chroma plane holds height / 2 rows: the last row of an
// odd height uses the last of them, and a picture of one row writes nothing.
// A width or height of 0 or less, or a luma stride of 0, writes nothing.
#include <cstdint>

namespace fxlib {

void nv12_to_uyvy(const uint8_t* y, int32_t y_stride, const uint8_t* cbcr, int32_t cbcr_stride, uint8_t* destination,
                  int32_t destination_stride, int32_t width, int32_t height);
void nv12_to_yuva(const uint8_t* y, int32_t y_stride, const uint8_t* cbcr, int32_t cbcr_stride, uint8_t* destination,
                  int32_t destination_stride, int32_t width, int32_t height);

}  // namespace fxlib
