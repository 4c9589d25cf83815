#pragma once
// Conversions of 16-bit semi-planar 4:2:0 pictures (P016: a luma plane of
// 16-bit little-endian words and height/2 rows of Cb,Cr word pairs, values in
// the high bits) into UYVY, NV12, P216, BGRA and RGBA (alpha 255).
//
// Pointers are the first byte of the first row, strides signed byte counts.
// 8-bit values are the samples' high bytes; P216 words are the samples
// unchanged. Chroma is repeated over its 2x2 block, never interpolated. The
// RGB conversions are video range in 6 fraction bits:
//   y = 74 (Y >> 8) - 1192, u = (Cb >> 8) - 128, v = (Cr >> 8) - 128,
//   R = (y + kR v) >> 6, G = (y - gU u - gV v) >> 6, B = (y + kB u) >> 6,
// clamped to 0..255; BT.2020 kR, gU, gV, kB = 107, 12, 42, 137, BT.709 115, 14, 34, 135.
//
// UYVY and RGB go in row pairs sharing a chroma row; the last row of an odd
// height is converted with the last chroma row, a one-row picture (no chroma
// row) gets nothing, and the last column of an odd width is left as it was.
// Nothing is written when the width or height is 0 or less or the luma
// stride is 0.
//
// NV12 and P216 go plane by plane over `width` words per row, so an odd width
// converts its last luma word and the Cb word of a last, incomplete chroma
// pair (a chroma row is read for `width` words). A luma stride of 0 skips only
// the luma plane, a chroma stride of 0 only the chroma plane. NV12 writes
// height luma rows and height/2 chroma rows at dst_stride; P216 copies every
// luma row and writes each chroma row to two destination rows (the last one
// of an odd height from the last chroma row), height chroma rows in all.
#include <cstdint>

namespace fxlib {

void p016_to_uyvy(const uint8_t* y, int32_t y_stride, const uint8_t* c, int32_t c_stride, uint8_t* dst,
                  int32_t dst_stride, int32_t width, int32_t height);

void p016_to_nv12(const uint8_t* y, int32_t y_stride, const uint8_t* c, int32_t c_stride, uint8_t* dst_y,
                  uint8_t* dst_c, int32_t dst_stride, int32_t width, int32_t height);

void p016_to_p216(const uint8_t* y, int32_t y_stride, const uint8_t* c, int32_t c_stride, uint8_t* dst_y,
                  int32_t dst_y_stride, uint8_t* dst_c, int32_t dst_c_stride, int32_t width, int32_t height);

void p016_to_bgra_bt2020(const uint8_t* y, int32_t y_stride, const uint8_t* c, int32_t c_stride, uint8_t* dst,
                         int32_t dst_stride, int32_t width, int32_t height);
void p016_to_rgba_bt2020(const uint8_t* y, int32_t y_stride, const uint8_t* c, int32_t c_stride, uint8_t* dst,
                         int32_t dst_stride, int32_t width, int32_t height);
void p016_to_bgra_bt709(const uint8_t* y, int32_t y_stride, const uint8_t* c, int32_t c_stride, uint8_t* dst,
                        int32_t dst_stride, int32_t width, int32_t height);
void p016_to_rgba_bt709(const uint8_t* y, int32_t y_stride, const uint8_t* c, int32_t c_stride, uint8_t* dst,
                        int32_t dst_stride, int32_t width, int32_t height);

}  // namespace fxlib
