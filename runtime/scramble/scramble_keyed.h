#pragma once
// The keyed scrambler: the fixed key text XORed over the first up to 128
// bytes, then every whole 64-bit little-endian word mixed by an affine map
// and a key chained from word to word through a 32-bit seed. Bytes past the
// first 128 are only mixed; a tail of L mod 8 bytes, and a buffer shorter
// than 8 bytes, only key-XORed. Works in place and keeps the length.
#include <cstddef>
#include <cstdint>

namespace Zurudezave::ZAV::Zivurav {

// Sending direction.
void scramble_keyed(void* buffer, std::size_t length, std::uint32_t seed);
// Receiving direction: undoes scramble_keyed with the same length and seed.
void descramble_keyed(void* buffer, std::size_t length, std::uint32_t seed);

}  // namespace Zurudezave::ZAV::Zivurav
