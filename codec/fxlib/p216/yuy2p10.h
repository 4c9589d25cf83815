#pragma once
// The grouped 10-bit 4:2:2 format yuy2p10: per row, groups of 16 pixels in
// 40 bytes, first the high 8 bits of the 32 samples in the order Y0, Cb, Y1,
// Cr, ..., then one byte of low 2-bit fields per pixel pair (first luma in
// bits 0-1, Cb in 2-3, second luma in 4-5, Cr in 6-7). A partial last group
// of p pairs keeps the same places: high bytes 0 to 4p - 1 and low bytes 32
// to 32 + p - 1; the bytes between stay as they were, as does anything for an
// odd last pixel. 16-bit words carry the 10-bit value in their top bits.
//
// Every routine works row by row; a width or height of 0 or less writes
// nothing.
#include <cstdint>

namespace fxlib {

// P216 (luma plane, Cb, Cr plane) to yuy2p10 and back; back writes the low 6
// bits of every word as zero.
void p216_to_yuy2p10(const uint8_t* luma, int32_t luma_stride, const uint8_t* chroma, int32_t chroma_stride,
                     uint8_t* destination, int32_t destination_stride, int32_t width, int32_t height);
void yuy2p10_to_p216(const uint8_t* source, int32_t source_stride, uint8_t* luma, int32_t luma_stride,
                     uint8_t* chroma, int32_t chroma_stride, int32_t width, int32_t height);

// To 8-bit UYVY from the high bytes (each value shifted right by 2).
void yuy2p10_to_uyvy(const uint8_t* source, int32_t source_stride, uint8_t* destination, int32_t destination_stride,
                     int32_t width, int32_t height);
// One 16-bit grey word per pixel as luma, chroma 512.
void gray16_to_yuy2p10(const uint8_t* source, int32_t source_stride, uint8_t* destination,
                       int32_t destination_stride, int32_t width, int32_t height);
// Luma 64, chroma 512.
void fill_yuy2p10_black(uint8_t* destination, int32_t stride, int32_t width, int32_t height);

// PA16 composited over video black (luma 4096, chroma 32768) by alpha, the
// chroma pair by the alpha of its first pixel: exactly
// m + floor((v - m) * (a + 1) / 65536), except the luma of the pixels in the
// vector blocks of a row (8 pixels for P216, 16 for yuy2p10, from the row
// start), which is 4096 + floor(max(Y - 4096, 0) * A / 65536).
void pa16_to_p216_over_black(const uint8_t* luma, int32_t luma_stride, const uint8_t* chroma, int32_t chroma_stride,
                             const uint8_t* alpha, int32_t alpha_stride, uint8_t* destination_luma,
                             int32_t destination_luma_stride, uint8_t* destination_chroma,
                             int32_t destination_chroma_stride, int32_t width, int32_t height);
void pa16_to_yuy2p10_over_black(const uint8_t* luma, int32_t luma_stride, const uint8_t* chroma,
                                int32_t chroma_stride, const uint8_t* alpha, int32_t alpha_stride,
                                uint8_t* destination, int32_t destination_stride, int32_t width, int32_t height);

}  // namespace fxlib
