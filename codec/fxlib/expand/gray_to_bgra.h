#pragma once
// 8-bit grey to opaque 4-byte pixels: each byte v becomes v, v, v, 255 (no
// range conversion), which reads the same as B, G, R, A and R, G, B, A.
//
// gray8_to_bgra (source, source stride, destination, destination stride,
// width, height) picks the row variant by the 16-byte alignment of each
// side's pointer and stride, converts a picture of one row, or one with the
// strides width and width * 4, as one run (row by row when the run would not
// fit a 32-bit count), else row by row; a width or height of 0 or less
// converts nothing.
//
// y8_to_bgra_aa, _au, _ua, _uu (source, destination, count): blocks of 8, then
// single pixels, the same bytes either way; a count of 0 or less writes
// nothing. The source is read 8 bytes at a time, so _ua is _aa and _uu is _au.
#include <cstdint>

namespace fxlib {

void gray8_to_bgra(const uint8_t* source, int32_t source_stride, uint8_t* destination, int32_t destination_stride,
                   int32_t width, int32_t height);

void y8_to_bgra_aa(const uint8_t* source, uint8_t* destination, int32_t count);
void y8_to_bgra_au(const uint8_t* source, uint8_t* destination, int32_t count);
void y8_to_bgra_ua(const uint8_t* source, uint8_t* destination, int32_t count);
void y8_to_bgra_uu(const uint8_t* source, uint8_t* destination, int32_t count);

}  // namespace fxlib
