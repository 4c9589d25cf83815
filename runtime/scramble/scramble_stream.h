#pragma once
// The keystream scrambler: each 64-bit little-endian word is XORed with the
// output of an xorshift128+ step, and the plain word is fed back into the
// state, so that every word depends on all plain words before it. A tail of
// L mod 8 bytes takes the low bytes of one more output. Works in place and
// keeps the length.
#include <cstddef>
#include <cstdint>

namespace Zurudezave::ZAV::Zivurav {

struct keystream_state {
    std::uint64_t s0;
    std::uint64_t s1;
};

// The state the receiver starts a scrambled region with, from its 32-bit seed.
keystream_state keystream_state_from_seed(std::uint32_t seed);

// Both read the state at the start and leave it advanced; the two directions
// pass through the same states.
void scramble_stream(keystream_state& state, void* buffer, std::size_t length);
void descramble_stream(keystream_state& state, void* buffer, std::size_t length);

}  // namespace Zurudezave::ZAV::Zivurav
