#pragma once
// Video-range UYVY to opaque 4-byte pixels: B, G, R, 255 (uyvy_to_bgra) or
// R, G, B, 255 (uyvy_to_rgba), with the arithmetic and the two forms of the
// luma term of uyvy_rgb_row.h. uyvy_to_bgrx and uyvy_to_rgbx are the same
// conversions under the names of the formats whose fourth byte carries no
// value: their entries forward every argument to the BGRA and RGBA entries,
// so their fourth byte is 255 as well.
//
// Selectors: picture, picture stride, output, output stride, width, height,
// matrix: 601 runs the BT.601 entry, every other value (709 when left out)
// the BT.709 entry.
// Entries: the same without the matrix. A width or height of 0 or less writes
// nothing. The picture goes to one row-kernel call when the height is 1, or
// when the width is even and the strides are 2 x width and 4 x width;
// otherwise one call per row, so the last pixel of an odd width is left as
// it was in every row.
// Row kernels: picture, output, pixel count. _aa, _au, _ua, _uu: picture and
// output 16-byte aligned or not; all four write the same bytes.
#include <cstdint>

namespace fxlib {

void uyvy_to_bgra(const uint8_t* picture, int32_t picture_stride, uint8_t* output, int32_t output_stride,
                  int32_t width, int32_t height, int32_t matrix = 709);
void uyvy_to_rgba(const uint8_t* picture, int32_t picture_stride, uint8_t* output, int32_t output_stride,
                  int32_t width, int32_t height, int32_t matrix = 709);
void uyvy_to_bgrx(const uint8_t* picture, int32_t picture_stride, uint8_t* output, int32_t output_stride,
                  int32_t width, int32_t height, int32_t matrix = 709);
void uyvy_to_rgbx(const uint8_t* picture, int32_t picture_stride, uint8_t* output, int32_t output_stride,
                  int32_t width, int32_t height, int32_t matrix = 709);

void uyvy_to_bgra_bt709(const uint8_t* picture, int32_t picture_stride, uint8_t* output, int32_t output_stride,
                        int32_t width, int32_t height);
void uyvy_to_bgra_bt601(const uint8_t* picture, int32_t picture_stride, uint8_t* output, int32_t output_stride,
                        int32_t width, int32_t height);
void uyvy_to_rgba_bt709(const uint8_t* picture, int32_t picture_stride, uint8_t* output, int32_t output_stride,
                        int32_t width, int32_t height);
void uyvy_to_rgba_bt601(const uint8_t* picture, int32_t picture_stride, uint8_t* output, int32_t output_stride,
                        int32_t width, int32_t height);
void uyvy_to_bgrx_bt709(const uint8_t* picture, int32_t picture_stride, uint8_t* output, int32_t output_stride,
                        int32_t width, int32_t height);
void uyvy_to_bgrx_bt601(const uint8_t* picture, int32_t picture_stride, uint8_t* output, int32_t output_stride,
                        int32_t width, int32_t height);
void uyvy_to_rgbx_bt709(const uint8_t* picture, int32_t picture_stride, uint8_t* output, int32_t output_stride,
                        int32_t width, int32_t height);
void uyvy_to_rgbx_bt601(const uint8_t* picture, int32_t picture_stride, uint8_t* output, int32_t output_stride,
                        int32_t width, int32_t height);

void uyvy_to_bgra_bt709_aa(const uint8_t* picture, uint8_t* output, int32_t count);
void uyvy_to_bgra_bt709_au(const uint8_t* picture, uint8_t* output, int32_t count);
void uyvy_to_bgra_bt709_ua(const uint8_t* picture, uint8_t* output, int32_t count);
void uyvy_to_bgra_bt709_uu(const uint8_t* picture, uint8_t* output, int32_t count);

void uyvy_to_bgra_bt601_aa(const uint8_t* picture, uint8_t* output, int32_t count);
void uyvy_to_bgra_bt601_au(const uint8_t* picture, uint8_t* output, int32_t count);
void uyvy_to_bgra_bt601_ua(const uint8_t* picture, uint8_t* output, int32_t count);
void uyvy_to_bgra_bt601_uu(const uint8_t* picture, uint8_t* output, int32_t count);

void uyvy_to_rgba_bt709_aa(const uint8_t* picture, uint8_t* output, int32_t count);
void uyvy_to_rgba_bt709_au(const uint8_t* picture, uint8_t* output, int32_t count);
void uyvy_to_rgba_bt709_ua(const uint8_t* picture, uint8_t* output, int32_t count);
void uyvy_to_rgba_bt709_uu(const uint8_t* picture, uint8_t* output, int32_t count);

void uyvy_to_rgba_bt601_aa(const uint8_t* picture, uint8_t* output, int32_t count);
void uyvy_to_rgba_bt601_au(const uint8_t* picture, uint8_t* output, int32_t count);
void uyvy_to_rgba_bt601_ua(const uint8_t* picture, uint8_t* output, int32_t count);
void uyvy_to_rgba_bt601_uu(const uint8_t* picture, uint8_t* output, int32_t count);

}  // namespace fxlib
