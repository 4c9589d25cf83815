#pragma once
// Sample-depth changes of one plane. Every routine takes source, source
// stride, destination, destination stride, width, height (strides signed
// byte counts, width and height in samples and rows) and converts every
// sample, whatever the width. A width or height of 0 or less writes nothing.
// A picture of one row, or whose strides equal the row lengths, is converted
// as one run. Source and destination must not overlap.
//
//   plane_u16_to_u8    16-bit word x to the byte x >> 8 (the high byte)
//   plane_u10_to_u8    10-bit value x in a word to the byte x >> 2
//   plane_u10_to_u16   10-bit value x to the word (x << 6) | (x >> 4)
//   plane_u12_to_u16   12-bit value x to the word (x << 4) | (x >> 8)
//
// The reductions truncate; the widenings replicate the top bits into the low
// ones, so 0 stays 0 and the largest value becomes 65535. A 10- or 12-bit
// word with bits set above its depth converts as its vector step does in
// every path: x >> 2 saturates to 255, and the widenings keep the low 16 bits
// of their result.
#include <cstdint>

namespace fxlib {

void plane_u16_to_u8(const uint8_t* source, int32_t source_stride, uint8_t* destination, int32_t destination_stride,
                     int32_t width, int32_t height);
// The name under which the decoders reduce their 16-bit alpha planes.
void reduce_plane_u16_to_u8(const uint8_t* source, int32_t source_stride, uint8_t* destination,
                            int32_t destination_stride, int32_t width, int32_t height);
void plane_u10_to_u8(const uint8_t* source, int32_t source_stride, uint8_t* destination, int32_t destination_stride,
                     int32_t width, int32_t height);
void plane_u10_to_u16(const uint8_t* source, int32_t source_stride, uint8_t* destination, int32_t destination_stride,
                      int32_t width, int32_t height);
void plane_u12_to_u16(const uint8_t* source, int32_t source_stride, uint8_t* destination, int32_t destination_stride,
                      int32_t width, int32_t height);

}  // namespace fxlib
