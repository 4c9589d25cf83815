#include "runtime/scramble/scramble_stream.h"

#include "runtime/scramble/scramble_key.h"

#include <bit>
#include <cstring>

namespace Zurudezave::ZAV::Zivurav {

static_assert(std::endian::native == std::endian::little, "words are little-endian");

namespace {

struct step {
    std::uint64_t next;  // the generator's new second state word
    std::uint64_t key;   // its output
};

// One xorshift128+ step with its published shifts 23, 17 and 26.
inline step advance(const keystream_state& state)
{
    const std::uint64_t t = state.s0 ^ (state.s0 << 23);
    const std::uint64_t n = t ^ state.s1 ^ (t >> 17) ^ (state.s1 >> 26);
    return {n, n + state.s1};
}

template <bool scrambling>
void run(keystream_state& state, unsigned char* bytes, std::size_t length)
{
    std::size_t at = 0;
    for (; at + 8 <= length; at += 8) {
        std::uint64_t in;
        std::memcpy(&in, bytes + at, 8);
        const step s = advance(state);
        const std::uint64_t out = in ^ s.key;
        std::memcpy(bytes + at, &out, 8);
        // The plain word goes back into the state, unlike the plain generator.
        const std::uint64_t plain = scrambling ? in : out;
        state.s0 = state.s1;
        state.s1 = s.next ^ plain;
    }
    if (at < length) {
        const step s = advance(state);
        for (std::size_t j = 0; at + j < length; ++j) bytes[at + j] ^= static_cast<unsigned char>(s.key >> (8 * j));
        // The state after a tail is never read again; it moves on as the
        // plain generator would, the same way in both directions.
        state.s0 = state.s1;
        state.s1 = s.next;
    }
}

}  // namespace

keystream_state keystream_state_from_seed(std::uint32_t seed)
{
    const std::uint64_t both_halves = std::uint64_t(seed) * 0x100000001ull;
    return {both_halves ^ scramble_key::state_mask0, both_halves ^ scramble_key::state_mask1};
}

void scramble_stream(keystream_state& state, void* buffer, std::size_t length)
{
    run<true>(state, static_cast<unsigned char*>(buffer), length);
}

void descramble_stream(keystream_state& state, void* buffer, std::size_t length)
{
    run<false>(state, static_cast<unsigned char*>(buffer), length);
}

}  // namespace Zurudezave::ZAV::Zivurav
