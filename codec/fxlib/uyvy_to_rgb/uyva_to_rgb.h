#pragma once
// Video-range UYVY with a separate 8-bit alpha plane (uyva) to 4-byte pixels
// B, G, R, A (uyva_to_bgra) or R, G, B, A (uyva_to_rgba). The alpha byte is
// copied unchanged; colour is not weighted by it. The arithmetic and the two
// forms of the luma term are those of uyvy_rgb_row.h.
//
// Selectors: picture, picture stride, alpha, alpha stride, output, output
// stride, width, height, matrix: 601 runs the BT.601 entry, every other
// value (709 when left out) the BT.709 entry.
// Entries: the same without the matrix. A width or height of 0 or less writes
// nothing. The picture goes to one row-kernel call when the height is 1, or
// when the width is even and the strides are 2 x width, width and 4 x width;
// otherwise one call per row, so the last pixel of an odd width is left as
// it was in every row.
// Row kernels: picture, alpha, output, pixel count. _aa, _au, _ua, _uu: the
// source side (picture and alpha, pointer and stride) and the output side
// 16-byte aligned or not; all four write the same bytes.
#include <cstdint>

namespace fxlib {

void uyva_to_bgra(const uint8_t* picture, int32_t picture_stride, const uint8_t* alpha, int32_t alpha_stride,
                  uint8_t* output, int32_t output_stride, int32_t width, int32_t height, int32_t matrix = 709);
void uyva_to_rgba(const uint8_t* picture, int32_t picture_stride, const uint8_t* alpha, int32_t alpha_stride,
                  uint8_t* output, int32_t output_stride, int32_t width, int32_t height, int32_t matrix = 709);

void uyva_to_bgra_bt709(const uint8_t* picture, int32_t picture_stride, const uint8_t* alpha, int32_t alpha_stride,
                        uint8_t* output, int32_t output_stride, int32_t width, int32_t height);
void uyva_to_bgra_bt601(const uint8_t* picture, int32_t picture_stride, const uint8_t* alpha, int32_t alpha_stride,
                        uint8_t* output, int32_t output_stride, int32_t width, int32_t height);
void uyva_to_rgba_bt709(const uint8_t* picture, int32_t picture_stride, const uint8_t* alpha, int32_t alpha_stride,
                        uint8_t* output, int32_t output_stride, int32_t width, int32_t height);
void uyva_to_rgba_bt601(const uint8_t* picture, int32_t picture_stride, const uint8_t* alpha, int32_t alpha_stride,
                        uint8_t* output, int32_t output_stride, int32_t width, int32_t height);

void uyva_to_bgra_bt709_aa(const uint8_t* picture, const uint8_t* alpha, uint8_t* output, int32_t count);
void uyva_to_bgra_bt709_au(const uint8_t* picture, const uint8_t* alpha, uint8_t* output, int32_t count);
void uyva_to_bgra_bt709_ua(const uint8_t* picture, const uint8_t* alpha, uint8_t* output, int32_t count);
void uyva_to_bgra_bt709_uu(const uint8_t* picture, const uint8_t* alpha, uint8_t* output, int32_t count);

void uyva_to_bgra_bt601_aa(const uint8_t* picture, const uint8_t* alpha, uint8_t* output, int32_t count);
void uyva_to_bgra_bt601_au(const uint8_t* picture, const uint8_t* alpha, uint8_t* output, int32_t count);
void uyva_to_bgra_bt601_ua(const uint8_t* picture, const uint8_t* alpha, uint8_t* output, int32_t count);
void uyva_to_bgra_bt601_uu(const uint8_t* picture, const uint8_t* alpha, uint8_t* output, int32_t count);

void uyva_to_rgba_bt709_aa(const uint8_t* picture, const uint8_t* alpha, uint8_t* output, int32_t count);
void uyva_to_rgba_bt709_au(const uint8_t* picture, const uint8_t* alpha, uint8_t* output, int32_t count);
void uyva_to_rgba_bt709_ua(const uint8_t* picture, const uint8_t* alpha, uint8_t* output, int32_t count);
void uyva_to_rgba_bt709_uu(const uint8_t* picture, const uint8_t* alpha, uint8_t* output, int32_t count);

void uyva_to_rgba_bt601_aa(const uint8_t* picture, const uint8_t* alpha, uint8_t* output, int32_t count);
void uyva_to_rgba_bt601_au(const uint8_t* picture, const uint8_t* alpha, uint8_t* output, int32_t count);
void uyva_to_rgba_bt601_ua(const uint8_t* picture, const uint8_t* alpha, uint8_t* output, int32_t count);
void uyva_to_rgba_bt601_uu(const uint8_t* picture, const uint8_t* alpha, uint8_t* output, int32_t count);

}  // namespace fxlib
