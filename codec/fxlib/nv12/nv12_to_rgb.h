#pragma once
// NV12 (8-bit luma plane and a half-height plane of interleaved Cb, Cr byte
// pairs) to 32-bit pixels with alpha 255, video range (the rule of
// yuv_to_rgb/rgb_rule.h), B, G, R, A or R, G, B, A in memory order.
//
// Arguments: luma, luma stride, chroma, chroma stride, destination,
// destination stride, width, height, and for the selectors the matrix (601
// BT.601, any other value BT.709). Chroma pair k of chroma row j serves
// pixels 2k and 2k + 1 of luma rows 2j and 2j + 1, unfiltered. Each row
// converts width / 2 pairs (8 x (width / 2) bytes); the last pixel of an odd
// width is neither read nor written. The chroma plane holds height / 2 rows:
// the last row of an odd height uses the last of them, and a picture of one
// row writes nothing. A width or height of 0 or less, or a luma stride of 0,
// writes nothing.
#include <cstdint>

namespace fxlib {

void nv12_to_bgra_bt601(const uint8_t* y, int32_t y_stride, const uint8_t* cbcr, int32_t cbcr_stride,
                        uint8_t* destination, int32_t destination_stride, int32_t width, int32_t height);
void nv12_to_bgra_bt709(const uint8_t* y, int32_t y_stride, const uint8_t* cbcr, int32_t cbcr_stride,
                        uint8_t* destination, int32_t destination_stride, int32_t width, int32_t height);
void nv12_to_bgra(const uint8_t* y, int32_t y_stride, const uint8_t* cbcr, int32_t cbcr_stride, uint8_t* destination,
                  int32_t destination_stride, int32_t width, int32_t height, int32_t matrix);

void nv12_to_rgba_bt601(const uint8_t* y, int32_t y_stride, const uint8_t* cbcr, int32_t cbcr_stride,
                        uint8_t* destination, int32_t destination_stride, int32_t width, int32_t height);
void nv12_to_rgba_bt709(const uint8_t* y, int32_t y_stride, const uint8_t* cbcr, int32_t cbcr_stride,
                        uint8_t* destination, int32_t destination_stride, int32_t width, int32_t height);
void nv12_to_rgba(const uint8_t* y, int32_t y_stride, const uint8_t* cbcr, int32_t cbcr_stride, uint8_t* destination,
                  int32_t destination_stride, int32_t width, int32_t height, int32_t matrix);

}  // namespace fxlib
