#pragma once
// Aligned or unaligned 16-byte loads and stores, chosen at compile time by a
// row kernel's alignment variant.
#include <emmintrin.h>

#include <cstdint>

namespace fxlib::vector_access {

template <bool aligned>
inline __m128i load(const uint8_t* p)
{
    if constexpr (aligned) return _mm_load_si128(reinterpret_cast<const __m128i*>(p));
    else return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

template <bool aligned>
inline void store(uint8_t* p, __m128i v)
{
    if constexpr (aligned) _mm_store_si128(reinterpret_cast<__m128i*>(p), v);
    else _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}

}  // namespace fxlib::vector_access
