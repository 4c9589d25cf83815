#pragma once
// Planar 8-bit YCbCr 4:2:2 with a full-size alpha plane to 32-bit pixels
// whose fourth byte is the alpha byte, unchanged and not premultiplied; video
// range (the rule of rgb_rule.h).
//
// Entries: Y, Y stride, Cb, Cb stride, Cr, Cr stride, A, A stride,
// destination, destination stride, width, height, and for the selectors the
// matrix (601 BT.601, any other value BT.709). Every row has its own chroma
// row; chroma sample k serves pixels 2k and 2k + 1. Each row converts
// width / 2 pairs (8 x (width / 2) bytes); the last pixel of an odd width is
// neither read nor written. A width or height of 0 or less, or a Y stride of
// 0, writes nothing. Planes that lie back to back (Y and A strides width,
// chroma strides width / 2, destination 4 x width, even width) are one run.
//
// The i422a_ and i422_alpha_ entries are the two families of names under
// which the decoders' conversion stage and the image resampler reach the same
// conversion.
//
// Row kernels: Y, Cb, Cr, A, destination, pixel count; pixel x reads Y[x],
// A[x], Cb[x / 2], Cr[x / 2] and writes destination bytes 4x .. 4x + 3, for
// the count / 2 pairs. _aa/_au/_ua/_uu: source and destination 16-byte aligned
// or not; the variants with an aligned destination need its row start on 16
// bytes. All four write the same bytes.
#include <cstdint>

namespace fxlib {

void i422a_to_bgra_bt709(const uint8_t* y, int32_t y_stride, const uint8_t* cb, int32_t cb_stride, const uint8_t* cr,
                         int32_t cr_stride, const uint8_t* a, int32_t a_stride, uint8_t* destination,
                         int32_t destination_stride, int32_t width, int32_t height);
void i422a_to_bgra_bt601(const uint8_t* y, int32_t y_stride, const uint8_t* cb, int32_t cb_stride, const uint8_t* cr,
                         int32_t cr_stride, const uint8_t* a, int32_t a_stride, uint8_t* destination,
                         int32_t destination_stride, int32_t width, int32_t height);
void i422a_to_bgra(const uint8_t* y, int32_t y_stride, const uint8_t* cb, int32_t cb_stride, const uint8_t* cr,
                   int32_t cr_stride, const uint8_t* a, int32_t a_stride, uint8_t* destination,
                   int32_t destination_stride, int32_t width, int32_t height, int32_t matrix);
void i422a_to_rgba_bt709(const uint8_t* y, int32_t y_stride, const uint8_t* cb, int32_t cb_stride, const uint8_t* cr,
                         int32_t cr_stride, const uint8_t* a, int32_t a_stride, uint8_t* destination,
                         int32_t destination_stride, int32_t width, int32_t height);

void i422a_to_bgra_bt709_aa(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, const uint8_t* a,
                            uint8_t* destination, int32_t count);
void i422a_to_bgra_bt709_au(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, const uint8_t* a,
                            uint8_t* destination, int32_t count);
void i422a_to_bgra_bt709_ua(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, const uint8_t* a,
                            uint8_t* destination, int32_t count);
void i422a_to_bgra_bt709_uu(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, const uint8_t* a,
                            uint8_t* destination, int32_t count);
void i422a_to_bgra_bt601_aa(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, const uint8_t* a,
                            uint8_t* destination, int32_t count);
void i422a_to_bgra_bt601_au(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, const uint8_t* a,
                            uint8_t* destination, int32_t count);
void i422a_to_bgra_bt601_ua(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, const uint8_t* a,
                            uint8_t* destination, int32_t count);
void i422a_to_bgra_bt601_uu(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, const uint8_t* a,
                            uint8_t* destination, int32_t count);
void i422a_to_rgba_bt709_aa(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, const uint8_t* a,
                            uint8_t* destination, int32_t count);
void i422a_to_rgba_bt709_au(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, const uint8_t* a,
                            uint8_t* destination, int32_t count);
void i422a_to_rgba_bt709_ua(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, const uint8_t* a,
                            uint8_t* destination, int32_t count);
void i422a_to_rgba_bt709_uu(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, const uint8_t* a,
                            uint8_t* destination, int32_t count);

void i422_alpha_to_rgba_bt601(const uint8_t* y, int32_t y_stride, const uint8_t* cb, int32_t cb_stride,
                              const uint8_t* cr, int32_t cr_stride, const uint8_t* a, int32_t a_stride,
                              uint8_t* destination, int32_t destination_stride, int32_t width, int32_t height);
void i422_alpha_to_rgba_bt709(const uint8_t* y, int32_t y_stride, const uint8_t* cb, int32_t cb_stride,
                              const uint8_t* cr, int32_t cr_stride, const uint8_t* a, int32_t a_stride,
                              uint8_t* destination, int32_t destination_stride, int32_t width, int32_t height);
void i422_alpha_to_rgba(const uint8_t* y, int32_t y_stride, const uint8_t* cb, int32_t cb_stride, const uint8_t* cr,
                        int32_t cr_stride, const uint8_t* a, int32_t a_stride, uint8_t* destination,
                        int32_t destination_stride, int32_t width, int32_t height, int32_t matrix);
void i422_alpha_to_bgra_bt709(const uint8_t* y, int32_t y_stride, const uint8_t* cb, int32_t cb_stride,
                              const uint8_t* cr, int32_t cr_stride, const uint8_t* a, int32_t a_stride,
                              uint8_t* destination, int32_t destination_stride, int32_t width, int32_t height);

}  // namespace fxlib
