#pragma once
// Planar 8-bit YCbCr 4:2:0 (i420) to 32-bit pixels with alpha 255, video
// range (the rule of rgb_rule.h), B, G, R, A or R, G, B, A in memory order.
//
// Arguments: Y, Y stride, Cb, Cb stride, Cr, Cr stride, destination,
// destination stride, width, height, and for the selectors the matrix (601
// BT.601, any other value BT.709). Strides are signed byte counts.
//
// Chroma sample k of chroma row j serves pixels 2k and 2k + 1 of luma rows 2j
// and 2j + 1, unfiltered. Each row converts width / 2 pixel pairs: 8 x
// (width / 2) bytes are written and the last pixel of an odd width is neither
// read nor written. The chroma planes hold height / 2 rows: the last row of an
// odd height uses the last of them, and a picture of one row writes nothing.
// A width or height of 0 or less, or a Y stride of 0, writes nothing.
#include <cstdint>

namespace fxlib {

void i420_to_bgra_bt709(const uint8_t* y, int32_t y_stride, const uint8_t* cb, int32_t cb_stride, const uint8_t* cr,
                        int32_t cr_stride, uint8_t* destination, int32_t destination_stride, int32_t width,
                        int32_t height);
void i420_to_bgra_bt601(const uint8_t* y, int32_t y_stride, const uint8_t* cb, int32_t cb_stride, const uint8_t* cr,
                        int32_t cr_stride, uint8_t* destination, int32_t destination_stride, int32_t width,
                        int32_t height);
void i420_to_bgra(const uint8_t* y, int32_t y_stride, const uint8_t* cb, int32_t cb_stride, const uint8_t* cr,
                  int32_t cr_stride, uint8_t* destination, int32_t destination_stride, int32_t width, int32_t height,
                  int32_t matrix);

void i420_to_rgba_bt709(const uint8_t* y, int32_t y_stride, const uint8_t* cb, int32_t cb_stride, const uint8_t* cr,
                        int32_t cr_stride, uint8_t* destination, int32_t destination_stride, int32_t width,
                        int32_t height);
void i420_to_rgba_bt601(const uint8_t* y, int32_t y_stride, const uint8_t* cb, int32_t cb_stride, const uint8_t* cr,
                        int32_t cr_stride, uint8_t* destination, int32_t destination_stride, int32_t width,
                        int32_t height);
void i420_to_rgba(const uint8_t* y, int32_t y_stride, const uint8_t* cb, int32_t cb_stride, const uint8_t* cr,
                  int32_t cr_stride, uint8_t* destination, int32_t destination_stride, int32_t width, int32_t height,
                  int32_t matrix);

}  // namespace fxlib
