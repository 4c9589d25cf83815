#pragma once
// The skip code of row frames, which says how many flat macroblocks come
// before the next coded one: k zero bits (k = 0 to 4), a one, then a k-bit
// number v, first bit least significant; the run is 2^k - 1 + v. Five zero
// bits are the escape: 31 flat macroblocks, and another skip code follows.
#include <array>
#include <cstdint>

namespace vantrel {

// By the next 9 stream bits (first bit in bit 0): the low byte is the
// length of the code they begin with, the high byte its run. The 16 indices
// that begin with the escape hold length 5 and run 31; the row loops test
// for the escape before they look a code up.
extern const std::array<std::uint16_t, 512> mb_skip_code_table;

// The same table under the names the 4:4:4 and alpha modes know it by.
inline const std::array<std::uint16_t, 512>& skip_run_code_table = mb_skip_code_table;
inline const std::array<std::uint16_t, 512>& mb_skip_run_table = mb_skip_code_table;

inline constexpr unsigned skip_escape_bits = 5;
inline constexpr unsigned skip_escape_run = 31;

}  // namespace vantrel
