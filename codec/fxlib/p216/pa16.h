#pragma once
// PA16 (16-bit luma plane, interleaved 16-bit Cb, Cr plane on every row, and
// a 16-bit alpha plane) from 8-bit yuva and to packed 4:4:4 pixels. Always
// row by row, 8 pixels a step, then pairs; an odd last pixel of a row is not
// written; a width or height of 0 or less writes nothing.
#include <cstdint>

namespace fxlib {

// Y, Cb, Cr as value * 256, alpha as value * 257; chroma pair k from pixel
// 2k. A non-null `opaque` gets 1 when every alpha word written is 65535 (a
// row of fewer than 2 pixels and a picture without rows count as opaque),
// else 0, once at the end.
void yuva_to_pa16(const uint8_t* source, int32_t source_stride, uint8_t* luma, int32_t luma_stride, uint8_t* chroma,
                  int32_t chroma_stride, uint8_t* alpha, int32_t alpha_stride, int32_t width, int32_t height,
                  uint8_t* opaque);

// 8-byte pixels Cb, Cr, Y, A, words unchanged; pixels 2k and 2k + 1 carry
// chroma pair k. The destination stride is used in whole words.
void pa16_to_cbcrya64(const uint8_t* luma, int32_t luma_stride, const uint8_t* chroma, int32_t chroma_stride,
                      const uint8_t* alpha, int32_t alpha_stride, uint8_t* destination, int32_t destination_stride,
                      int32_t width, int32_t height);

// 16-byte pixels of floats Cr', Cb', Y', A': Y' = min(max(Y - 4096, 0) *
// (1 / 56064), 1), C' = min(max(C - 4096, 0) * (1 / 57344) - 0.5, 0.5),
// A' = A * (1 / 65535), each reciprocal the single-precision constant, so
// that every instruction set gives the same bits.
void pa16_to_ayuvf32(const uint8_t* luma, int32_t luma_stride, const uint8_t* chroma, int32_t chroma_stride,
                     const uint8_t* alpha, int32_t alpha_stride, uint8_t* destination, int32_t destination_stride,
                     int32_t width, int32_t height);

}  // namespace fxlib
