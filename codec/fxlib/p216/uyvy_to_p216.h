#pragma once
// 8-bit UYVY to P216: each sample times 256 (the value in the high byte, zero
// below it). For pixel pair k the luma plane gets Y0, Y1 at words 2k, 2k + 1
// and the chroma plane Cb, Cr at the same words, so both planes have the
// same row length and as many rows as the picture.
//
// Arguments: source, source stride, luma, luma stride, chroma, chroma
// stride, width, height; strides are signed byte counts. A width or height of
// 0 or less writes nothing. A picture of one row, or whose three strides all
// equal 2 x width, is converted as one run, otherwise row by row; the last
// pixel of a run of odd length (of every row, or of a whole run) is not
// converted and its words keep what they held.
#include <cstdint>

namespace fxlib {

void uyvy_to_p216(const uint8_t* source, int32_t source_stride, uint8_t* luma, int32_t luma_stride,
                  uint8_t* chroma, int32_t chroma_stride, int32_t width, int32_t height);

}  // namespace fxlib
