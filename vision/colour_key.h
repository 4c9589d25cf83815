#pragma once
// The chroma-distance key in 16-bit lanes: eight chroma samples, given as
// interleaved (Cb, Cr) words, become eight weights 0..255.
#include <smmintrin.h>
#include <tmmintrin.h>

#include <cstdint>

#include "vision/isa_namespace.h"

namespace Zurudezave::Optic::detail {

struct key_vectors {
    __m128i reference;  // (Cb, Cr) word pairs
    __m128i gain;       // 8.8 fixed point
    __m128i offset;
};

inline namespace ZAV_OPTIC_ISA_NAMESPACE {

// c0 holds samples 0..3, c1 samples 4..7, each as (Cb, Cr) 16-bit pairs.
inline __m128i key_weights(const key_vectors& key, __m128i c0, __m128i c1)
{
    const __m128i ones = _mm_set1_epi16(1);
    const __m128i d0 = _mm_madd_epi16(_mm_abs_epi16(_mm_sub_epi16(c0, key.reference)), ones);
    const __m128i d1 = _mm_madd_epi16(_mm_abs_epi16(_mm_sub_epi16(c1, key.reference)), ones);
    const __m128i limit = _mm_set1_epi16(255);
    const __m128i d = _mm_min_epi16(_mm_packs_epi32(d0, d1), limit);
    const __m128i t = _mm_mulhi_epu16(_mm_slli_epi16(d, 8), key.gain);
    return _mm_min_epu16(_mm_subs_epu16(key.offset, t), limit);
}

// The same in plain integers, for one sample; the tests hold the vector form to it.
inline int key_weight(int cb, int cr, int reference_cb, int reference_cr, unsigned gain, unsigned offset)
{
    int d = (cb > reference_cb ? cb - reference_cb : reference_cb - cb) +
            (cr > reference_cr ? cr - reference_cr : reference_cr - cr);
    if (d > 255) d = 255;
    const int t = static_cast<int>((static_cast<unsigned>(d) * 256u * gain) >> 16);
    const int w = static_cast<int>(offset) - t;
    return w < 0 ? 0 : (w > 255 ? 255 : w);
}

// Preview blend of one byte toward its target; truncating like the 16-bit products.
inline std::uint8_t fade(unsigned p, unsigned w, unsigned target)
{
    return static_cast<std::uint8_t>(((p * w) >> 8) + (((255u - w) * target) >> 8));
}

}  // namespace ZAV_OPTIC_ISA_NAMESPACE

}  // namespace Zurudezave::Optic::detail
