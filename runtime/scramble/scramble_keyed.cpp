#include "runtime/scramble/scramble_keyed.h"

#include "runtime/scramble/scramble_key.h"
#include "runtime/scramble/xor_bytes.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace Zurudezave::ZAV::Zivurav {

static_assert(std::endian::native == std::endian::little, "words are little-endian");

namespace {

constexpr std::uint64_t mix(std::uint64_t x) { return x * scramble_key::multiplier - scramble_key::addend; }
constexpr std::uint64_t unmix(std::uint64_t y) { return (y + scramble_key::addend) * scramble_key::multiplier_inverse; }
static_assert(unmix(mix(0x0123456789abcdefull)) == 0x0123456789abcdefull);

// The mixing key of a word depends on the whole length as well as the chain.
inline std::uint64_t word_key(std::size_t length, std::uint32_t chain) { return mix(std::uint64_t(length) * chain); }

}  // namespace

void scramble_keyed(void* buffer, std::size_t length, std::uint32_t seed)
{
    auto* bytes = static_cast<unsigned char*>(buffer);
    xor_bytes(bytes, scramble_key::text, std::min<std::size_t>(length, sizeof scramble_key::text));
    std::uint32_t chain = seed;
    for (std::size_t at = 0; at + 8 <= length; at += 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes + at, 8);
        const std::uint64_t scrambled = mix(word) ^ word_key(length, chain);
        std::memcpy(bytes + at, &scrambled, 8);
        chain = static_cast<std::uint32_t>(scrambled);
    }
}

void descramble_keyed(void* buffer, std::size_t length, std::uint32_t seed)
{
    auto* bytes = static_cast<unsigned char*>(buffer);
    std::uint32_t chain = seed;
    for (std::size_t at = 0; at + 8 <= length; at += 8) {
        std::uint64_t scrambled;
        std::memcpy(&scrambled, bytes + at, 8);
        const std::uint64_t word = unmix(scrambled ^ word_key(length, chain));
        std::memcpy(bytes + at, &word, 8);
        chain = static_cast<std::uint32_t>(scrambled);
    }
    xor_bytes(bytes, scramble_key::text, std::min<std::size_t>(length, sizeof scramble_key::text));
}

}  // namespace Zurudezave::ZAV::Zivurav
