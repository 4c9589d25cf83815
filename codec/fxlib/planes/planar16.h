#pragma once
// Three planes of 16-bit samples (one sample per pixel each) re-laid out, and
// back. Strides are signed byte counts, one per plane; a width or height of 0
// or less writes nothing.
#include <cstdint>

namespace fxlib {

// Planes 0 and 2 interleaved word by word into the pair plane (one run when
// the picture has one row or strides width * 2, width * 2 and width * 4);
// plane 1 copied into the copy plane, width * 2 bytes per row (one block only
// when both its strides are that), the bytes between rows left alone.
void planar16_to_semiplanar16(const uint8_t* plane0, int32_t plane0_stride, const uint8_t* plane1,
                              int32_t plane1_stride, const uint8_t* plane2, int32_t plane2_stride, uint8_t* pairs,
                              int32_t pairs_stride, uint8_t* copy, int32_t copy_stride, int32_t width,
                              int32_t height);

// One 32-bit word per pixel: (plane 0 >> 6) | (plane 1 >> 6) << 10 |
// (plane 2 >> 6) << 20, bits 30 and 31 clear. Row by row, 8 pixels a step,
// then pairs; an odd last pixel of a row is not written.
void planar16_to_packed10x3(const uint8_t* plane0, int32_t plane0_stride, const uint8_t* plane1,
                            int32_t plane1_stride, const uint8_t* plane2, int32_t plane2_stride,
                            uint8_t* destination, int32_t destination_stride, int32_t width, int32_t height);

// The inverse on those bits: plane k gets component k (bits 10k to 10k + 9)
// times 64. Row by row, 8 pixels a step, then pairs; an odd last pixel of a
// row is not written.
void packed10x3_to_planar16(const uint8_t* source, int32_t source_stride, uint8_t* plane0, int32_t plane0_stride,
                            uint8_t* plane1, int32_t plane1_stride, uint8_t* plane2, int32_t plane2_stride,
                            int32_t width, int32_t height);

}  // namespace fxlib
