#pragma once
// Loads and stores of 16-byte vectors whose alignment is a template flag, so
// that one kernel body serves all four alignment variants of a conversion.
#include <immintrin.h>

#include <cstdint>

namespace fxlib::detail {

template <bool Aligned>
inline __m128i load16(const uint8_t* p)
{
    if constexpr (Aligned) return _mm_load_si128(reinterpret_cast<const __m128i*>(p));
    else return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

template <bool Aligned>
inline void store16(uint8_t* p, __m128i v)
{
    if constexpr (Aligned) _mm_store_si128(reinterpret_cast<__m128i*>(p), v);
    else _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}

// Eight bytes into the low half; the alpha planes are read this way whatever
// the variant.
inline __m128i load8(const uint8_t* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); }

// A hint only: it never faults, so it may point past the end of a plane.
inline void prefetch_ahead(const void* p)
{
    _mm_prefetch(reinterpret_cast<const char*>(reinterpret_cast<uintptr_t>(p) + 512), _MM_HINT_NTA);
}

}  // namespace fxlib::detail
