#pragma once
// 8-bit 4:2:2 with alpha repacked into two planes: (Y, A) byte pairs, one
// per pixel, and (Cb, Cr) byte pairs, one per pixel pair (so a UV row is
// width bytes). Alpha comes from the luma of a second UYVY picture of the
// same size (the carrier in which alpha streams are decoded), copied or
// stretched from video to full range, or from an 8-bit plane. Width and
// height in pixels, strides in bytes; nothing is written for a width or
// height of 0 or less.
#include <cstdint>

namespace fxlib {

void uyvy_uyvy_to_ya_uv(const uint8_t* colour, int32_t colour_stride, const uint8_t* carrier, int32_t carrier_stride,
                        uint8_t* ya, int32_t ya_stride, uint8_t* uv, int32_t uv_stride, int32_t width,
                        int32_t height, bool stretch);

void uyva_to_ya_uv(const uint8_t* colour, int32_t colour_stride, const uint8_t* alpha, int32_t alpha_stride,
                   uint8_t* ya, int32_t ya_stride, uint8_t* uv, int32_t uv_stride, int32_t width, int32_t height);

// The stretching row kernels of uyvy_uyvy_to_ya_uv, count pixels (0 or
// more). The first letter says whether both sources are on 16 bytes, the
// second whether both destinations are.
void uyvy_uyvy_to_ya_uv_expand_aa(const uint8_t* colour, const uint8_t* carrier, uint8_t* ya, uint8_t* uv,
                                  int32_t count);
void uyvy_uyvy_to_ya_uv_expand_au(const uint8_t* colour, const uint8_t* carrier, uint8_t* ya, uint8_t* uv,
                                  int32_t count);
void uyvy_uyvy_to_ya_uv_expand_ua(const uint8_t* colour, const uint8_t* carrier, uint8_t* ya, uint8_t* uv,
                                  int32_t count);
void uyvy_uyvy_to_ya_uv_expand_uu(const uint8_t* colour, const uint8_t* carrier, uint8_t* ya, uint8_t* uv,
                                  int32_t count);

}  // namespace fxlib
