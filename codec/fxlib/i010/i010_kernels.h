#pragma once
// Conversions of 10-bit planar 4:2:0 pictures (I010: three planes of 16-bit
// little-endian words holding 0..1023 in the low bits; Cb and Cr at half width
// and height/2 rows) into UYVY, NV12, P216, BGRA and RGBA (alpha 255).
//
// Pointers are the first byte of the first row, strides signed byte counts.
// 8-bit values are the samples' top 8 bits (>> 2), P216 words the samples
// << 6. Chroma is repeated over its 2x2 block, never interpolated. The RGB
// conversions are video range in 6 fraction bits:
//   y = 74 (Y >> 2) - 1192, u = (Cb >> 2) - 128, v = (Cr >> 2) - 128,
//   R = (y + kR v) >> 6, G = (y - gU u - gV v) >> 6, B = (y + kB u) >> 6,
// clamped to 0..255; BT.2020 kR, gU, gV, kB = 107, 12, 42, 137, BT.709 115, 14, 34, 135.
//
// Rows go in pairs sharing a chroma row; the last row of an odd height is
// converted with the last chroma row, and a picture of one row (no chroma row)
// gets its luma-only planes (NV12 and P216 luma) and nothing else. The last
// column of an odd width is left as it was in every output plane. Nothing is
// written when the width or height is 0 or less, or when the luma stride is 0.
// Outputs: UYVY, BGRA and RGBA height rows; NV12 luma height rows and chroma
// height/2 rows of Cb,Cr byte pairs, both at dst_stride; P216 luma and chroma
// (Cb,Cr word pairs) height rows each.
#include <cstdint>

namespace fxlib {

void i010_to_uyvy(const uint8_t* y, int32_t y_stride, const uint8_t* cb, int32_t cb_stride, const uint8_t* cr,
                  int32_t cr_stride, uint8_t* dst, int32_t dst_stride, int32_t width, int32_t height);

void i010_to_nv12(const uint8_t* y, int32_t y_stride, const uint8_t* cb, int32_t cb_stride, const uint8_t* cr,
                  int32_t cr_stride, uint8_t* dst_y, uint8_t* dst_c, int32_t dst_stride, int32_t width,
                  int32_t height);

void i010_to_p216(const uint8_t* y, int32_t y_stride, const uint8_t* cb, int32_t cb_stride, const uint8_t* cr,
                  int32_t cr_stride, uint8_t* dst_y, int32_t dst_y_stride, uint8_t* dst_c, int32_t dst_c_stride,
                  int32_t width, int32_t height);

void i010_to_bgra_bt2020(const uint8_t* y, int32_t y_stride, const uint8_t* cb, int32_t cb_stride,
                         const uint8_t* cr, int32_t cr_stride, uint8_t* dst, int32_t dst_stride, int32_t width,
                         int32_t height);
void i010_to_rgba_bt2020(const uint8_t* y, int32_t y_stride, const uint8_t* cb, int32_t cb_stride,
                         const uint8_t* cr, int32_t cr_stride, uint8_t* dst, int32_t dst_stride, int32_t width,
                         int32_t height);
void i010_to_bgra_bt709(const uint8_t* y, int32_t y_stride, const uint8_t* cb, int32_t cb_stride,
                        const uint8_t* cr, int32_t cr_stride, uint8_t* dst, int32_t dst_stride, int32_t width,
                        int32_t height);
void i010_to_rgba_bt709(const uint8_t* y, int32_t y_stride, const uint8_t* cb, int32_t cb_stride,
                        const uint8_t* cr, int32_t cr_stride, uint8_t* dst, int32_t dst_stride, int32_t width,
                        int32_t height);

}  // namespace fxlib
