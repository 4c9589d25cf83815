/*
 * Declares sixteen conversions, one for each mix of four source layouts, two matrices and two
 * output orders, each made of an entry and four row kernels. A caller hands a whole picture to an
 * entry, which chooses a kernel from the alignment and gives it counts in pixels, not bytes. A
 * kernel can write over its input because a pixel takes 4 bytes on both sides. The missing clamp
 * is covered by the weights: the luma weights add up to 110/128, which keeps Y within 16 to 235,
 * and the chroma weights keep Cb and Cr within 15 to 239.
 */
#pragma once
// 4-byte RGB pixels to 4:4:4 video-range YCbCr with alpha, in the byte orders
// yuva (Y, Cb, Cr, A) and ayuv (Cr, Cb, Y, A), BT.601 or BT.709.
//
// Sources: bgra and rgba copy their fourth byte to A; bgrx and rgbx ignore it
// and write A = 255. Y = 16 + floor(SY / 128), Cb = 128 + floor(SCb / 256),
// Cr = 128 + floor(SCr / 256), with no rounding term and no clamp.
//
// Entries (source, source stride, destination, destination stride, width,
// height): pick the row-kernel variant by the 16-byte alignment of each side
// (pointer and stride), convert a picture of one row or with both strides
// equal to width * 4 as one run, otherwise row by row; a height of 0 or less
// converts nothing.
//
// Row kernels (source, destination, count): _aa, _au, _ua, _uu say whether
// the source and the destination are 16-byte aligned; all four write the same
// bytes. Blocks of 8 pixels, then single pixels with the same formulas. A
// count of 0 or less converts nothing; the destination may be the source.
#include <cstdint>

namespace fxlib {

// Pure blue, bytes 255, 0, 0, A, gives Y = 16 + (13 * 255 >> 7) = 41, Cb = 128 + (112 * 255 >> 8)
// = 239 and Cr = 128 + (-18 * 255 >> 8) = 110, stored as 41, 239, 110, A.
void bgra_to_yuva_bt601(const uint8_t* source, int32_t source_stride, uint8_t* destination, int32_t destination_stride,
                        int32_t width, int32_t height);
// Both pointers must be multiples of 16. In an entry that has to hold for every row, which is why
// the stride counts too: with a stride of 40, row 1 starts 8 bytes past a 16-byte boundary even
// when row 0 is on one.
void bgra_to_yuva_bt601_aa(const uint8_t* source, uint8_t* destination, int32_t count);
void bgra_to_yuva_bt601_au(const uint8_t* source, uint8_t* destination, int32_t count);
void bgra_to_yuva_bt601_ua(const uint8_t* source, uint8_t* destination, int32_t count);
// Asks nothing of either pointer. A count of 10 takes one block and two single pixels, a count of
// 7 takes seven single pixels.
void bgra_to_yuva_bt601_uu(const uint8_t* source, uint8_t* destination, int32_t count);

// Green weighs 79 in luma here against 64 in BT.601, so pure green gets Y 173 instead of 143.
// White gives 235, 127, 128 with either matrix, because their rows have equal sums.
void bgra_to_yuva_bt709(const uint8_t* source, int32_t source_stride, uint8_t* destination, int32_t destination_stride,
                        int32_t width, int32_t height);
void bgra_to_yuva_bt709_aa(const uint8_t* source, uint8_t* destination, int32_t count);
void bgra_to_yuva_bt709_au(const uint8_t* source, uint8_t* destination, int32_t count);
void bgra_to_yuva_bt709_ua(const uint8_t* source, uint8_t* destination, int32_t count);
void bgra_to_yuva_bt709_uu(const uint8_t* source, uint8_t* destination, int32_t count);

// R is byte 0 and B is byte 2, the reverse of bgra. Bytes 255, 0, 0, A are therefore red and give
// 81, 90, 239, A; read as bgra they would be blue.
void rgba_to_yuva_bt601(const uint8_t* source, int32_t source_stride, uint8_t* destination, int32_t destination_stride,
                        int32_t width, int32_t height);
void rgba_to_yuva_bt601_aa(const uint8_t* source, uint8_t* destination, int32_t count);
void rgba_to_yuva_bt601_au(const uint8_t* source, uint8_t* destination, int32_t count);
void rgba_to_yuva_bt601_ua(const uint8_t* source, uint8_t* destination, int32_t count);
void rgba_to_yuva_bt601_uu(const uint8_t* source, uint8_t* destination, int32_t count);

// The Cb weights add up to -1, so the floor takes each grey except black to Cb 127, while the Cr
// weights add up to 0 and leave 128.
void rgba_to_yuva_bt709(const uint8_t* source, int32_t source_stride, uint8_t* destination, int32_t destination_stride,
                        int32_t width, int32_t height);
void rgba_to_yuva_bt709_aa(const uint8_t* source, uint8_t* destination, int32_t count);
void rgba_to_yuva_bt709_au(const uint8_t* source, uint8_t* destination, int32_t count);
void rgba_to_yuva_bt709_ua(const uint8_t* source, uint8_t* destination, int32_t count);
void rgba_to_yuva_bt709_uu(const uint8_t* source, uint8_t* destination, int32_t count);

// For a source whose fourth byte is not alpha: bytes 0, 0, 0, 0 become 16, 128, 128, 255, where
// the bgra entry would store 0 as A.
void bgrx_to_yuva_bt601(const uint8_t* source, int32_t source_stride, uint8_t* destination, int32_t destination_stride,
                        int32_t width, int32_t height);
void bgrx_to_yuva_bt601_aa(const uint8_t* source, uint8_t* destination, int32_t count);
void bgrx_to_yuva_bt601_au(const uint8_t* source, uint8_t* destination, int32_t count);
void bgrx_to_yuva_bt601_ua(const uint8_t* source, uint8_t* destination, int32_t count);
void bgrx_to_yuva_bt601_uu(const uint8_t* source, uint8_t* destination, int32_t count);

// The floor matters for negative chroma sums: pure red has SCb = -26 * 255 = -6630, and -25.9 goes
// down to -26, giving Cb 102, where truncation would give 103.
void bgrx_to_yuva_bt709(const uint8_t* source, int32_t source_stride, uint8_t* destination, int32_t destination_stride,
                        int32_t width, int32_t height);
void bgrx_to_yuva_bt709_aa(const uint8_t* source, uint8_t* destination, int32_t count);
void bgrx_to_yuva_bt709_au(const uint8_t* source, uint8_t* destination, int32_t count);
void bgrx_to_yuva_bt709_ua(const uint8_t* source, uint8_t* destination, int32_t count);
void bgrx_to_yuva_bt709_uu(const uint8_t* source, uint8_t* destination, int32_t count);

// A 1920 by 1080 picture with both strides 7680 is one run of 2073600 pixels; a larger stride on
// either side makes it 1080 runs of 1920.
void rgbx_to_yuva_bt601(const uint8_t* source, int32_t source_stride, uint8_t* destination, int32_t destination_stride,
                        int32_t width, int32_t height);
void rgbx_to_yuva_bt601_aa(const uint8_t* source, uint8_t* destination, int32_t count);
void rgbx_to_yuva_bt601_au(const uint8_t* source, uint8_t* destination, int32_t count);
void rgbx_to_yuva_bt601_ua(const uint8_t* source, uint8_t* destination, int32_t count);
void rgbx_to_yuva_bt601_uu(const uint8_t* source, uint8_t* destination, int32_t count);

void rgbx_to_yuva_bt709(const uint8_t* source, int32_t source_stride, uint8_t* destination, int32_t destination_stride,
                        int32_t width, int32_t height);
void rgbx_to_yuva_bt709_aa(const uint8_t* source, uint8_t* destination, int32_t count);
void rgbx_to_yuva_bt709_au(const uint8_t* source, uint8_t* destination, int32_t count);
void rgbx_to_yuva_bt709_ua(const uint8_t* source, uint8_t* destination, int32_t count);
void rgbx_to_yuva_bt709_uu(const uint8_t* source, uint8_t* destination, int32_t count);

// Same values as the yuva form with bytes 0 and 2 exchanged, Cb and A keeping their places: pure
// blue is stored as 110, 239, 41, A.
void bgra_to_ayuv_bt601(const uint8_t* source, int32_t source_stride, uint8_t* destination, int32_t destination_stride,
                        int32_t width, int32_t height);
void bgra_to_ayuv_bt601_aa(const uint8_t* source, uint8_t* destination, int32_t count);
void bgra_to_ayuv_bt601_au(const uint8_t* source, uint8_t* destination, int32_t count);
void bgra_to_ayuv_bt601_ua(const uint8_t* source, uint8_t* destination, int32_t count);
void bgra_to_ayuv_bt601_uu(const uint8_t* source, uint8_t* destination, int32_t count);

// Alpha is carried along and does not weight the colour: white with A = 0 still becomes 128, 127,
// 235, 0.
void bgra_to_ayuv_bt709(const uint8_t* source, int32_t source_stride, uint8_t* destination, int32_t destination_stride,
                        int32_t width, int32_t height);
void bgra_to_ayuv_bt709_aa(const uint8_t* source, uint8_t* destination, int32_t count);
void bgra_to_ayuv_bt709_au(const uint8_t* source, uint8_t* destination, int32_t count);
void bgra_to_ayuv_bt709_ua(const uint8_t* source, uint8_t* destination, int32_t count);
void bgra_to_ayuv_bt709_uu(const uint8_t* source, uint8_t* destination, int32_t count);

void rgba_to_ayuv_bt601(const uint8_t* source, int32_t source_stride, uint8_t* destination, int32_t destination_stride,
                        int32_t width, int32_t height);
void rgba_to_ayuv_bt601_aa(const uint8_t* source, uint8_t* destination, int32_t count);
void rgba_to_ayuv_bt601_au(const uint8_t* source, uint8_t* destination, int32_t count);
void rgba_to_ayuv_bt601_ua(const uint8_t* source, uint8_t* destination, int32_t count);
void rgba_to_ayuv_bt601_uu(const uint8_t* source, uint8_t* destination, int32_t count);

// Pure green, bytes 0, 255, 0, A, shows the order: Cr 26, Cb 41, Y 173, A.
void rgba_to_ayuv_bt709(const uint8_t* source, int32_t source_stride, uint8_t* destination, int32_t destination_stride,
                        int32_t width, int32_t height);
void rgba_to_ayuv_bt709_aa(const uint8_t* source, uint8_t* destination, int32_t count);
void rgba_to_ayuv_bt709_au(const uint8_t* source, uint8_t* destination, int32_t count);
void rgba_to_ayuv_bt709_ua(const uint8_t* source, uint8_t* destination, int32_t count);
void rgba_to_ayuv_bt709_uu(const uint8_t* source, uint8_t* destination, int32_t count);

void bgrx_to_ayuv_bt601(const uint8_t* source, int32_t source_stride, uint8_t* destination, int32_t destination_stride,
                        int32_t width, int32_t height);
void bgrx_to_ayuv_bt601_aa(const uint8_t* source, uint8_t* destination, int32_t count);
void bgrx_to_ayuv_bt601_au(const uint8_t* source, uint8_t* destination, int32_t count);
void bgrx_to_ayuv_bt601_ua(const uint8_t* source, uint8_t* destination, int32_t count);
void bgrx_to_ayuv_bt601_uu(const uint8_t* source, uint8_t* destination, int32_t count);

// Yellow, bytes 0, 255, 255, reaches the lowest Cb: -113 * 255 >> 8 is -113, so Cb is 15 and the
// pixel is stored as 137, 15, 219, 255.
void bgrx_to_ayuv_bt709(const uint8_t* source, int32_t source_stride, uint8_t* destination, int32_t destination_stride,
                        int32_t width, int32_t height);
void bgrx_to_ayuv_bt709_aa(const uint8_t* source, uint8_t* destination, int32_t count);
void bgrx_to_ayuv_bt709_au(const uint8_t* source, uint8_t* destination, int32_t count);
void bgrx_to_ayuv_bt709_ua(const uint8_t* source, uint8_t* destination, int32_t count);
void bgrx_to_ayuv_bt709_uu(const uint8_t* source, uint8_t* destination, int32_t count);

// Cyan, bytes 0, 255, 255 in this order, reaches the lowest Cr of this matrix: -112 * 255 >> 8 is
// -112, and the pixel is stored as 16, 164, 169, 255.
void rgbx_to_ayuv_bt601(const uint8_t* source, int32_t source_stride, uint8_t* destination, int32_t destination_stride,
                        int32_t width, int32_t height);
void rgbx_to_ayuv_bt601_aa(const uint8_t* source, uint8_t* destination, int32_t count);
void rgbx_to_ayuv_bt601_au(const uint8_t* source, uint8_t* destination, int32_t count);
void rgbx_to_ayuv_bt601_ua(const uint8_t* source, uint8_t* destination, int32_t count);
void rgbx_to_ayuv_bt601_uu(const uint8_t* source, uint8_t* destination, int32_t count);

// Without a rounding term, grey 1 has SY = 110 and stays at Y 16, while grey 2 has SY = 220 and
// moves to 17.
void rgbx_to_ayuv_bt709(const uint8_t* source, int32_t source_stride, uint8_t* destination, int32_t destination_stride,
                        int32_t width, int32_t height);
void rgbx_to_ayuv_bt709_aa(const uint8_t* source, uint8_t* destination, int32_t count);
void rgbx_to_ayuv_bt709_au(const uint8_t* source, uint8_t* destination, int32_t count);
void rgbx_to_ayuv_bt709_ua(const uint8_t* source, uint8_t* destination, int32_t count);
void rgbx_to_ayuv_bt709_uu(const uint8_t* source, uint8_t* destination, int32_t count);

}  // namespace fxlib
