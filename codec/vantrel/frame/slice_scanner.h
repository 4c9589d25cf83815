#pragma once
// Walks the coded macroblocks of a slice or row without decoding them, to
// find where their data ends. Reads only the first data_size bytes at data.
#include <cstdint>

namespace vantrel {

struct scan_state {
    const std::uint8_t* data = nullptr;  // bit positions count from bit 0 of this byte
    std::uint32_t bit_pos = 0;           // in: first code; out: after the last code walked
    std::uint16_t mb_count = 0;          // in: macroblocks to walk; out: not walked, 0 = complete
    std::uint8_t mode = 0;               // the mode digit, 0..15
    std::uint8_t skip_syntax = 0;        // 0: ordinary syntax; else the skip syntax of row frames
    std::int32_t data_size = 0;          // bytes at data that belong to the picture
};

// Walks mb_count macroblocks from bit_pos. Stops early, leaving mb_count
// nonzero, at an invalid code (twelve 0 bits where an AC code starts), a block
// whose coefficients run past position 63, a code that ends past the data, or
// a skip run longer than the macroblocks left.
void slice_scanner(scan_state& state);

}  // namespace vantrel
