#pragma once
// Plane converters to the 16-bit semi-planar 4:2:2 layouts P216 (luma plane,
// interleaved Cb, Cr plane on every row) and PA16 (P216 and a 16-bit alpha
// plane). The pair of columns 2k, 2k + 1 takes the chroma of column 2k. Rows
// go 8 pixels a step, then pairs; an odd last pixel of a row is not written.
// A width below 2 writes nothing; a height of 0 or less writes nothing.
#include <cstdint>

namespace fxlib {

// 8-byte pixels (chroma words 0 and 1, luma word 2, alpha word 3) copied
// unchanged: luma, alpha, and chroma pair k = (word 0, word 1) of pixel 2k.
// Every stride is used in whole words (halved toward zero).
void ayuv_u16_to_pa16(const uint8_t* source, int32_t source_stride, uint8_t* luma, int32_t luma_stride,
                      uint8_t* chroma, int32_t chroma_stride, uint8_t* alpha, int32_t alpha_stride, int32_t width,
                      int32_t height);

// 16-byte pixels of floats Cr, Cb, Y, A: luma int(Y * 56064) + 4096, chroma
// (Cb then Cr) int((C + 0.5) * 57344) + 4096 in the blocks and
// int(C * 57344 + 28672) + 4096 in the pairs, alpha int(A * 65535), all in
// single precision. int() rounds to nearest (the current rounding mode) in
// the blocks and truncates in the pairs; a block value can be one above the
// pair value. Out-of-range results saturate to 0..65535 and NaN counts as 0,
// in both forms.
void ayuv_f32_to_pa16(const uint8_t* source, int32_t source_stride, uint8_t* luma, int32_t luma_stride,
                      uint8_t* chroma, int32_t chroma_stride, uint8_t* alpha, int32_t alpha_stride, int32_t width,
                      int32_t height);

// Three full-resolution planes of 10-bit (12-bit) samples in 16-bit words,
// each sample shifted left by 6 (4) within its word. Rows are counted: a
// negative height writes nothing, and so does a luma stride of 0.
void i444_u10_to_p216(const uint8_t* y, int32_t y_stride, const uint8_t* cb, int32_t cb_stride, const uint8_t* cr,
                      int32_t cr_stride, uint8_t* luma, int32_t luma_stride, uint8_t* chroma, int32_t chroma_stride,
                      int32_t width, int32_t height);
void i444_u12_to_p216(const uint8_t* y, int32_t y_stride, const uint8_t* cb, int32_t cb_stride, const uint8_t* cr,
                      int32_t cr_stride, uint8_t* luma, int32_t luma_stride, uint8_t* chroma, int32_t chroma_stride,
                      int32_t width, int32_t height);

}  // namespace fxlib
