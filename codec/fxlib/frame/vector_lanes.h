#pragma once
// One 128-bit lane, or both lanes of a 256-bit register, behind the same
// names, so that a kernel step whose operations all stay within a lane is
// written once and runs 8 or 16 16-bit samples at a time. The 256-bit form
// exists only in a unit compiled for AVX2. Internal linkage, for the reason
// given in vector_access.h.
#include "codec/fxlib/frame/vector_access.h"

#include <immintrin.h>

#include <cstdint>

namespace fxlib::simd {
namespace {

struct lanes128 {
    using reg = __m128i;
    static constexpr int bytes = 16;

    template <bool aligned>
    static reg load(const uint8_t* p)
    {
        return simd::load<aligned>(p);
    }
    template <bool aligned>
    static void store(uint8_t* p, reg v)
    {
        simd::store<aligned>(p, v);
    }
    static reg both(__m128i v) { return v; }
    static reg set16(int16_t v) { return _mm_set1_epi16(v); }
    static reg shuffle8(reg a, reg m) { return _mm_shuffle_epi8(a, m); }
    static reg maddubs(reg a, reg b) { return _mm_maddubs_epi16(a, b); }
    static reg add16(reg a, reg b) { return _mm_add_epi16(a, b); }
    static reg sub16(reg a, reg b) { return _mm_sub_epi16(a, b); }
    static reg sub8(reg a, reg b) { return _mm_sub_epi8(a, b); }
    static reg adds16(reg a, reg b) { return _mm_adds_epi16(a, b); }
    static reg subs16(reg a, reg b) { return _mm_subs_epi16(a, b); }
    template <int n>
    static reg srai16(reg a)
    {
        return _mm_srai_epi16(a, n);
    }
    template <int n>
    static reg srli16(reg a)
    {
        return _mm_srli_epi16(a, n);
    }
    static reg packus16(reg a, reg b) { return _mm_packus_epi16(a, b); }
    static reg or_(reg a, reg b) { return _mm_or_si128(a, b); }
    static reg unpacklo8(reg a, reg b) { return _mm_unpacklo_epi8(a, b); }
    static reg unpacklo16(reg a, reg b) { return _mm_unpacklo_epi16(a, b); }
    static reg unpackhi16(reg a, reg b) { return _mm_unpackhi_epi16(a, b); }
};

#ifdef __AVX2__
// Loads and stores are unaligned whatever the flag says: on AVX2 machines
// they cost the same on aligned data, and alignment changes no byte.
struct lanes256 {
    using reg = __m256i;
    static constexpr int bytes = 32;

    template <bool aligned>
    static reg load(const uint8_t* p)
    {
        return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    }
    template <bool aligned>
    static void store(uint8_t* p, reg v)
    {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
    }
    static reg both(__m128i v) { return _mm256_broadcastsi128_si256(v); }
    static reg set16(int16_t v) { return _mm256_set1_epi16(v); }
    static reg shuffle8(reg a, reg m) { return _mm256_shuffle_epi8(a, m); }
    static reg maddubs(reg a, reg b) { return _mm256_maddubs_epi16(a, b); }
    static reg add16(reg a, reg b) { return _mm256_add_epi16(a, b); }
    static reg sub16(reg a, reg b) { return _mm256_sub_epi16(a, b); }
    static reg sub8(reg a, reg b) { return _mm256_sub_epi8(a, b); }
    static reg adds16(reg a, reg b) { return _mm256_adds_epi16(a, b); }
    static reg subs16(reg a, reg b) { return _mm256_subs_epi16(a, b); }
    template <int n>
    static reg srai16(reg a)
    {
        return _mm256_srai_epi16(a, n);
    }
    template <int n>
    static reg srli16(reg a)
    {
        return _mm256_srli_epi16(a, n);
    }
    static reg packus16(reg a, reg b) { return _mm256_packus_epi16(a, b); }
    static reg or_(reg a, reg b) { return _mm256_or_si256(a, b); }
    static reg unpacklo8(reg a, reg b) { return _mm256_unpacklo_epi8(a, b); }
    static reg unpacklo16(reg a, reg b) { return _mm256_unpacklo_epi16(a, b); }
    static reg unpackhi16(reg a, reg b) { return _mm256_unpackhi_epi16(a, b); }
};
#endif

}  // namespace
}  // namespace fxlib::simd
