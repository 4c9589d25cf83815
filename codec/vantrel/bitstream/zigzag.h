#pragma once
// The zigzag scan of 8x8 coefficient blocks: scan position i takes the
// coefficient at natural index zigzag_order[i] (row = vertical frequency).
#include <array>
#include <cstdint>

namespace vantrel {

inline constexpr std::array<std::uint8_t, 64> zigzag_order = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

// out[k] = in[zigzag_order[k]]; out and in must not overlap.
inline void zigzag_block(std::int16_t* out, const std::int16_t* in) {
    for (int k = 0; k < 64; ++k) out[k] = in[zigzag_order[k]];
}

}  // namespace vantrel
