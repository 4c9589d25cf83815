#pragma once
// The vector conversion of a line of 16 RGB pixels, four pixels at a time:
// each pixel's bytes 0 and 2 and its bytes 1 and 3 in 16-bit lanes (a mask
// and a shift, no shuffle), each matrix row applied by two multiply-adds
// whose sum holds the pixel's four products, exact in 32 bits (even columns
// with the row's first copy, odd ones with its second), shifted, narrowed
// with saturation and biased with 16-bit wrap: the reference conversion.
// 24-bit pixels are spread to four bytes with a zero fourth byte; the last
// four are taken from the line's last 16 bytes, so that nothing past the
// line is read. Compiled once per instruction set (see CMakeLists.txt).
#include <smmintrin.h>

#include "codec/vantrel/fast_encoder/rgb_loader_template.h"

namespace vantrel::rgb_loader_forms {
namespace {

// Four pixels as 4-byte groups.
template <int Bytes>
__m128i four_pixels(const std::uint8_t* line, int group)
{
    if constexpr (Bytes == 4) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + 16 * group));
    } else if (group < 3) {
        const __m128i spread = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
        return _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(line + 12 * group)), spread);
    } else {
        const __m128i spread = _mm_setr_epi8(4, 5, 6, -1, 7, 8, 9, -1, 10, 11, 12, -1, 13, 14, 15, -1);
        return _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(line + 32)), spread);
    }
}

// The weights of one matrix row as multiply-add operands over a pixel's
// bytes 0 and 2 (low) and 1 and 3 (high) in 16-bit lanes: with both copies
// for pixels of alternating columns, or the first copy for every pixel.
struct row_weights {
    __m128i low, high;
};

inline row_weights weights_of(const std::array<i16, 8>& row, bool first_copy_only)
{
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row.data()));
    if (first_copy_only)
        return {_mm_shuffle_epi8(v, _mm_setr_epi8(0, 1, 4, 5, 0, 1, 4, 5, 0, 1, 4, 5, 0, 1, 4, 5)),
                _mm_shuffle_epi8(v, _mm_setr_epi8(2, 3, 6, 7, 2, 3, 6, 7, 2, 3, 6, 7, 2, 3, 6, 7))};
    return {_mm_shuffle_epi8(v, _mm_setr_epi8(0, 1, 4, 5, 8, 9, 12, 13, 0, 1, 4, 5, 8, 9, 12, 13)),
            _mm_shuffle_epi8(v, _mm_setr_epi8(2, 3, 6, 7, 10, 11, 14, 15, 2, 3, 6, 7, 10, 11, 14, 15))};
}

// Four pixels split into their bytes 0 and 2 and their bytes 1 and 3, each
// in 16-bit lanes: the operands of the multiply-adds.
struct split_pixels {
    __m128i low, high;
};

inline split_pixels split(__m128i px)
{
    return {_mm_and_si128(px, _mm_set1_epi16(0xFF)), _mm_srli_epi16(px, 8)};
}

// floor(S / 32) of four pixels for one matrix row: two multiply-adds give
// the four products of each pixel, exact in 32 bits.
inline __m128i shifted_sums(const split_pixels& p, const row_weights& w)
{
    return _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(p.low, w.low), _mm_madd_epi16(p.high, w.high)), 5);
}

inline __m128i samples(__m128i sums_a, __m128i sums_b, __m128i bias)
{
    return _mm_add_epi16(_mm_packs_epi32(sums_a, sums_b), bias);
}

template <int Bytes>
void convert_line_vector(const matrix& m, const std::uint8_t* line, i16* y, i16* cb, i16* cr, bool even_chroma)
{
    const row_weights wy = weights_of(m[0], false);
    const row_weights wb = weights_of(m[1], even_chroma), wr = weights_of(m[2], even_chroma);
    const __m128i luma_bias = _mm_set1_epi16(128), chroma_bias = _mm_set1_epi16(1024);
    // The row's loads wait on memory far more than on arithmetic: the same
    // line of a macroblock further right is asked for ahead of time.
    // Prefetches never fault, also past the picture's end.
    const char* ahead = reinterpret_cast<const char*>(line) + 4 * 16 * Bytes;
    _mm_prefetch(ahead, _MM_HINT_T0);
    _mm_prefetch(ahead + 16 * Bytes - 1, _MM_HINT_T0);
    for (int half = 0; half < 2; ++half) {
        const __m128i a = four_pixels<Bytes>(line, 2 * half), b = four_pixels<Bytes>(line, 2 * half + 1);
        const split_pixels pa = split(a), pb = split(b);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(y + 8 * half),
                         samples(shifted_sums(pa, wy), shifted_sums(pb, wy), luma_bias));
        if (even_chroma) {
            // Pixels 0, 2, 4, 6 of the eight: four samples of each half, the
            // low half of a packed register.
            const split_pixels pe = split(_mm_castps_si128(
                _mm_shuffle_ps(_mm_castsi128_ps(a), _mm_castsi128_ps(b), _MM_SHUFFLE(2, 0, 2, 0))));
            const __m128i sb = shifted_sums(pe, wb), sr = shifted_sums(pe, wr);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(cb + 4 * half), samples(sb, sb, chroma_bias));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(cr + 4 * half), samples(sr, sr, chroma_bias));
        } else {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(cb + 8 * half),
                             samples(shifted_sums(pa, wb), shifted_sums(pb, wb), chroma_bias));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(cr + 8 * half),
                             samples(shifted_sums(pa, wr), shifted_sums(pb, wr), chroma_bias));
        }
    }
}

}  // namespace
}  // namespace vantrel::rgb_loader_forms
