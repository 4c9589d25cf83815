#pragma once
// Video-range UYVY to three full-resolution 8-bit planes red, green and blue
// sharing one stride, BT.601 or BT.709 at scale 64: red = (L + cR * Cr') >> 6,
// green = (L - (gB * Cb' + gR * Cr')) >> 6, blue = (L + 128 * Cb') >> 6, each
// clamped to 0..255, with Cb' = Cb - 128, Cr' = Cr - 128 and the pair's
// chroma for both pixels; (cR, gB, gR) = (102, 25, 52) for BT.601 and
// (115, 14, 34) for BT.709.
//
// The luma term depends on the pixel's position in its run: the first
// 16 * floor(count / 16) pixels take L = 74 * Y + floor(74 * C / 256) - 1192,
// C being the chroma byte stored before that Y (Cb for the first pixel of a
// pair, Cr for the second); the pairs after them the exact L = 74 * Y - 1192.
// An odd last pixel is not written; a count below 2 writes nothing.
//
// Selector uyvy_to_rgbp: matrix 709 takes BT.709, any other value BT.601.
// Entries: the variant by the 16-byte alignment of the source and of the three
// planes with their stride; one run when the picture has one row or strides
// width * 2 and width (row by row when the run would not fit a 32-bit count),
// else row by row; a width or height of 0 or less converts nothing.
#include <cstdint>

namespace fxlib {

void uyvy_to_rgbp(const uint8_t* source, int32_t source_stride, uint8_t* red, uint8_t* green, uint8_t* blue,
                  int32_t destination_stride, int32_t width, int32_t height, int32_t matrix);
void uyvy_to_rgbp_bt601(const uint8_t* source, int32_t source_stride, uint8_t* red, uint8_t* green, uint8_t* blue,
                        int32_t destination_stride, int32_t width, int32_t height);
void uyvy_to_rgbp_bt709(const uint8_t* source, int32_t source_stride, uint8_t* red, uint8_t* green, uint8_t* blue,
                        int32_t destination_stride, int32_t width, int32_t height);

#define FXLIB_DECLARE_RGBP(NAME)                                                                    \
    void NAME(const uint8_t* source, uint8_t* red, uint8_t* green, uint8_t* blue, int32_t count);
FXLIB_DECLARE_RGBP(uyvy_to_rgbp_bt601_aa)
FXLIB_DECLARE_RGBP(uyvy_to_rgbp_bt601_au)
FXLIB_DECLARE_RGBP(uyvy_to_rgbp_bt601_ua)
FXLIB_DECLARE_RGBP(uyvy_to_rgbp_bt601_uu)
FXLIB_DECLARE_RGBP(uyvy_to_rgbp_bt709_aa)
FXLIB_DECLARE_RGBP(uyvy_to_rgbp_bt709_au)
FXLIB_DECLARE_RGBP(uyvy_to_rgbp_bt709_ua)
FXLIB_DECLARE_RGBP(uyvy_to_rgbp_bt709_uu)
#undef FXLIB_DECLARE_RGBP

}  // namespace fxlib
