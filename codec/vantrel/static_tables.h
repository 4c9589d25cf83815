#pragma once
#include <array>
#include <cstdint>

namespace vantrel {

// Fills the codec's process-wide lookup tables; returns true. Called once,
// last of the library's load-time set-up; later calls change nothing.
bool init_static_tables();

// For each byte value: the number of its trailing one bits.
const std::array<uint8_t, 256>& trailing_ones_table();
// For each byte value: its bit length (0 for 0, 8 for 128 to 255).
const std::array<uint8_t, 256>& bit_length_table();

}  // namespace vantrel
