#include "runtime/scramble/xor_bytes.h"

#include <emmintrin.h>

#include <cstdint>
#include <cstring>

namespace Zurudezave::ZAV::Zivurav {

namespace {

template <class Word>
inline void xor_word(unsigned char* d, const unsigned char* s)
{
    Word a, b;
    std::memcpy(&a, d, sizeof a);
    std::memcpy(&b, s, sizeof b);
    a = static_cast<Word>(a ^ b);
    std::memcpy(d, &a, sizeof a);
}

inline void xor_16(unsigned char* d, const unsigned char* s)
{
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_xor_si128(a, b));
}

}  // namespace

void xor_bytes(void* destination, const void* source, std::size_t n)
{
    auto* d = static_cast<unsigned char*>(destination);
    const auto* s = static_cast<const unsigned char*>(source);
    for (; n >= 64; n -= 64, d += 64, s += 64) {
        xor_16(d, s);
        xor_16(d + 16, s + 16);
        xor_16(d + 32, s + 32);
        xor_16(d + 48, s + 48);
    }
    for (; n >= 16; n -= 16, d += 16, s += 16) xor_16(d, s);
    if (n >= 8) {
        xor_word<std::uint64_t>(d, s);
        n -= 8, d += 8, s += 8;
    }
    if (n >= 4) {
        xor_word<std::uint32_t>(d, s);
        n -= 4, d += 4, s += 4;
    }
    if (n >= 2) {
        xor_word<std::uint16_t>(d, s);
        n -= 2, d += 2, s += 2;
    }
    if (n) *d ^= *s;
}

}  // namespace Zurudezave::ZAV::Zivurav
