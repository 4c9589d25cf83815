#pragma once
// 16-byte loads and stores with the alignment as a template flag, and row
// addressing for signed strides. Everything here has internal linkage: an
// AVX2 translation unit that includes it gets its own copy, so the linker can
// never hand code of the baseline path a copy compiled for AVX2.
#include <immintrin.h>

#include <cstddef>
#include <cstdint>

namespace fxlib::simd {
namespace {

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

// The low 8 bytes, the rest zero.
inline __m128i load8(const uint8_t* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); }

inline void prefetch_ahead(const void* p)
{
    _mm_prefetch(reinterpret_cast<const char*>(reinterpret_cast<uintptr_t>(p) + 512), _MM_HINT_NTA);
}

// Start of row r of a plane; the stride may be negative.
template <class T>
inline T* row(T* first, int32_t stride, ptrdiff_t r)
{
    return first + ptrdiff_t(stride) * r;
}

// Calls f.template operator()<source_aligned, destination_aligned>().
template <class F>
inline void with_variant(bool source_aligned, bool destination_aligned, F&& f)
{
    if (source_aligned) {
        if (destination_aligned) f.template operator()<true, true>();
        else f.template operator()<true, false>();
    } else {
        if (destination_aligned) f.template operator()<false, true>();
        else f.template operator()<false, false>();
    }
}

}  // namespace
}  // namespace fxlib::simd
