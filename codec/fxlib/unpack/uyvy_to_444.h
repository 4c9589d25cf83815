#pragma once
// Packed 4:2:2 widened to packed 4:4:4 with an alpha byte per pixel: each
// pair's Cb and Cr serve both of its pixels, no arithmetic. Alpha is 255
// (uyvy) or taken from an 8-bit plane (uyva). Only whole pixel pairs are
// converted (an odd last pixel has no Cr): its four output bytes are left as
// they were. Width and height in pixels, strides in bytes; nothing is written
// for a width or height of 0 or less.
#include <cstdint>

namespace fxlib {

// Output per pixel: Y, Cb, Cr, 255.
void uyvy_to_yuva(const uint8_t* source, int32_t source_stride, uint8_t* destination, int32_t destination_stride,
                  int32_t width, int32_t height);

// Output per pixel: Y, Cb, Cr, A.
void uyva_to_yuva(const uint8_t* uyvy, int32_t uyvy_stride, const uint8_t* alpha, int32_t alpha_stride,
                  uint8_t* destination, int32_t destination_stride, int32_t width, int32_t height);

// Output per pixel: Cr, Cb, Y, A.
void uyva_to_ayuv(const uint8_t* uyvy, int32_t uyvy_stride, const uint8_t* alpha, int32_t alpha_stride,
                  uint8_t* destination, int32_t destination_stride, int32_t width, int32_t height);

// The row kernels of uyva_to_ayuv, count pixels (0 or more). The first letter
// says whether the UYVY source is on 16 bytes, the second the destination;
// the alpha plane needs no alignment.
void uyva_to_ayuv_aa(const uint8_t* uyvy, const uint8_t* alpha, uint8_t* destination, int32_t count);
void uyva_to_ayuv_au(const uint8_t* uyvy, const uint8_t* alpha, uint8_t* destination, int32_t count);
void uyva_to_ayuv_ua(const uint8_t* uyvy, const uint8_t* alpha, uint8_t* destination, int32_t count);
void uyva_to_ayuv_uu(const uint8_t* uyvy, const uint8_t* alpha, uint8_t* destination, int32_t count);

}  // namespace fxlib
