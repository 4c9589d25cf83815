#pragma once
// P216 (4:2:2, one 16-bit Cb, Cr row per luma row) to P016 (4:2:0, one
// chroma row per two luma rows) by plain row copies: every luma row, and
// source chroma rows 0, 2, 4 ... into destination chroma rows 0, 1, 2 ...;
// the odd chroma rows are dropped, nothing is averaged.
//
// Arguments: source luma, its stride, source chroma, its stride, destination
// luma, its stride, destination chroma, its stride, width, height; width x 2
// bytes per row. The destination chroma plane gets height / 2 rows (rounded
// down, the size the library's P016 readers take), so an odd last luma row
// has no chroma row of its own. A width or height of 0 or less writes nothing.
#include <cstdint>

namespace fxlib {

void p216_to_p016(const uint8_t* source_luma, int32_t source_luma_stride, const uint8_t* source_chroma,
                  int32_t source_chroma_stride, uint8_t* destination_luma, int32_t destination_luma_stride,
                  uint8_t* destination_chroma, int32_t destination_chroma_stride, int32_t width, int32_t height);

}  // namespace fxlib
