#pragma once
// 4:4:4 pixels with alpha (yuva: Y, Cb, Cr, A; ayuv: Cr, Cb, Y, A) repacked
// into UYVY without arithmetic: pair (2k, 2k + 1) becomes Cb, Y and Cr of
// pixel 2k and Y of pixel 2k + 1. The uyva forms also copy every converted
// pixel's alpha into an alpha plane and, given a non-null `opaque`, store 1
// there when every alpha byte they wrote was 255, else 0, once at the end.
//
// A picture of one row, or with strides width * 4, width * 2 (and width for
// the alpha plane) is one run (row by row when the run would not fit a 32-bit
// count), else row by row. An odd last pixel of a run is neither read nor
// written. A width or height of 0 or less converts nothing and reports 1, as
// does a picture none of whose runs holds a pair.
//
// The over_black forms composite the samples over video black (Y 16, Cb and
// Cr 128) by alpha: U and Y0 by the alpha of pixel 2k, V and Y1 by that of
// pixel 2k + 1. The first 8 * floor(count / 8) pixels of a run take
// floor((a + 1) * v / 256) + floor((255 - a) * m / 256), the rest
// floor((a + 1) * (v - m) / 256) + m; the two may differ by one. The yuva
// form is an entry over the row kernels yuva_to_uyvy_over_black_aa to _uu
// (source, destination, count), which differ only in aligned or unaligned
// 16-byte loads and stores.
#include <cstdint>

namespace fxlib {

void yuva_to_uyvy(const uint8_t* source, int32_t source_stride, uint8_t* uyvy, int32_t uyvy_stride, int32_t width,
                  int32_t height);
void ayuv_to_uyvy(const uint8_t* source, int32_t source_stride, uint8_t* uyvy, int32_t uyvy_stride, int32_t width,
                  int32_t height);
void yuva_to_uyva(const uint8_t* source, int32_t source_stride, uint8_t* uyvy, int32_t uyvy_stride, uint8_t* alpha,
                  int32_t alpha_stride, int32_t width, int32_t height, uint8_t* opaque);
void ayuv_to_uyva(const uint8_t* source, int32_t source_stride, uint8_t* uyvy, int32_t uyvy_stride, uint8_t* alpha,
                  int32_t alpha_stride, int32_t width, int32_t height, uint8_t* opaque);

void yuva_to_uyvy_over_black(const uint8_t* source, int32_t source_stride, uint8_t* uyvy, int32_t uyvy_stride,
                             int32_t width, int32_t height);
void ayuv_to_uyvy_over_black(const uint8_t* source, int32_t source_stride, uint8_t* uyvy, int32_t uyvy_stride,
                             int32_t width, int32_t height);

void yuva_to_uyvy_over_black_aa(const uint8_t* source, uint8_t* uyvy, int32_t count);
void yuva_to_uyvy_over_black_au(const uint8_t* source, uint8_t* uyvy, int32_t count);
void yuva_to_uyvy_over_black_ua(const uint8_t* source, uint8_t* uyvy, int32_t count);
void yuva_to_uyvy_over_black_uu(const uint8_t* source, uint8_t* uyvy, int32_t count);

}  // namespace fxlib
