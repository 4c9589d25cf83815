#pragma once
// Planar 8-bit YCbCr 4:2:2 (i422) to 32-bit pixels with alpha 255, video
// range (the rule of rgb_rule.h), B, G, R, A or R, G, B, A in memory order.
//
// Entries: Y, Y stride, Cb, Cb stride, Cr, Cr stride, destination,
// destination stride, width, height, and for the selectors the matrix (601
// BT.601, any other value BT.709). Every row has its own chroma row; chroma
// sample k serves pixels 2k and 2k + 1. Each row converts width / 2 pairs (8 x
// (width / 2) bytes); the last pixel of an odd width is neither read nor
// written. Any height converts every row. A width or height of 0 or less, or
// a Y stride of 0, writes nothing. A picture whose planes lie back to back
// (strides width, width / 2, width / 2, 4 x width, even width) is one run.
//
// Row kernels (BGRA): Y row, Cb row, Cr row, destination row, pixel count;
// count / 2 pairs are converted. _aa/_au/_ua/_uu: source and destination
// 16-byte aligned or not; the variants with an aligned destination need its
// row start on 16 bytes. All four write the same bytes.
#include <cstdint>

namespace fxlib {

void i422_to_bgra_bt709(const uint8_t* y, int32_t y_stride, const uint8_t* cb, int32_t cb_stride, const uint8_t* cr,
                        int32_t cr_stride, uint8_t* destination, int32_t destination_stride, int32_t width,
                        int32_t height);
void i422_to_bgra_bt601(const uint8_t* y, int32_t y_stride, const uint8_t* cb, int32_t cb_stride, const uint8_t* cr,
                        int32_t cr_stride, uint8_t* destination, int32_t destination_stride, int32_t width,
                        int32_t height);
void i422_to_bgra(const uint8_t* y, int32_t y_stride, const uint8_t* cb, int32_t cb_stride, const uint8_t* cr,
                  int32_t cr_stride, uint8_t* destination, int32_t destination_stride, int32_t width, int32_t height,
                  int32_t matrix);

void i422_to_bgra_bt709_aa(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, uint8_t* destination, int32_t count);
void i422_to_bgra_bt709_au(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, uint8_t* destination, int32_t count);
void i422_to_bgra_bt709_ua(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, uint8_t* destination, int32_t count);
void i422_to_bgra_bt709_uu(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, uint8_t* destination, int32_t count);
void i422_to_bgra_bt601_aa(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, uint8_t* destination, int32_t count);
void i422_to_bgra_bt601_au(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, uint8_t* destination, int32_t count);
void i422_to_bgra_bt601_ua(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, uint8_t* destination, int32_t count);
void i422_to_bgra_bt601_uu(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, uint8_t* destination, int32_t count);

void i422_to_rgba_bt709(const uint8_t* y, int32_t y_stride, const uint8_t* cb, int32_t cb_stride, const uint8_t* cr,
                        int32_t cr_stride, uint8_t* destination, int32_t destination_stride, int32_t width,
                        int32_t height);
void i422_to_rgba_bt601(const uint8_t* y, int32_t y_stride, const uint8_t* cb, int32_t cb_stride, const uint8_t* cr,
                        int32_t cr_stride, uint8_t* destination, int32_t destination_stride, int32_t width,
                        int32_t height);
void i422_to_rgba(const uint8_t* y, int32_t y_stride, const uint8_t* cb, int32_t cb_stride, const uint8_t* cr,
                  int32_t cr_stride, uint8_t* destination, int32_t destination_stride, int32_t width, int32_t height,
                  int32_t matrix);

}  // namespace fxlib
