#pragma once
// The encoder's forward DCT: an integer approximation of the orthonormal
// 8x8 DCT-II on the usual scale (a flat block of value s gives 8s at DC and
// no AC), computed exactly as the decoder side of the codec expects it, in
// 16-bit passes with saturating sums.
#include <cstdint>

namespace vantrel {

// In place: 64 samples row-major in, 64 coefficients out, index 8v + u with
// v the vertical frequency. Both forms give the same values for every input;
// the first is written on rows of eight values (SSSE3), the second one value
// at a time and serves as the reference.
void forward_dct(std::int16_t* block);
void forward_dct_reference(std::int16_t* block);

}  // namespace vantrel
