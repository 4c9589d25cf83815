#pragma once
// The vector conversion of a line of 16 RGB pixels, four pixels at a time:
// the bytes widened to 16 bits, each matrix row applied to two pixels per
// multiply-add (the first pixel with the row's first copy, the second with
// its second), sums of four products exact in 32 bits, shifted, narrowed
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

// floor(S / 32) of four pixels for one matrix row.
inline __m128i shifted_sums(__m128i low_pair, __m128i high_pair, __m128i row)
{
    return _mm_srai_epi32(_mm_hadd_epi32(_mm_madd_epi16(low_pair, row), _mm_madd_epi16(high_pair, row)), 5);
}

template <int Bytes>
void convert_line_vector(const matrix& m, const std::uint8_t* line, i16* y, i16* cb, i16* cr, bool even_chroma)
{
    const __m128i rows[3] = {_mm_loadu_si128(reinterpret_cast<const __m128i*>(m[0].data())),
                             _mm_loadu_si128(reinterpret_cast<const __m128i*>(m[1].data())),
                             _mm_loadu_si128(reinterpret_cast<const __m128i*>(m[2].data()))};
    const __m128i bias[3] = {_mm_set1_epi16(128), _mm_set1_epi16(1024), _mm_set1_epi16(1024)};
    i16* out[3] = {y, cb, cr};
    for (int half = 0; half < 2; ++half) {
        __m128i sums[3][2], even[3];
        for (int g = 0; g < 2; ++g) {
            const __m128i px = four_pixels<Bytes>(line, 2 * half + g);
            const __m128i low = _mm_cvtepu8_epi16(px), high = _mm_cvtepu8_epi16(_mm_srli_si128(px, 8));
            for (int r = 0; r < (even_chroma ? 1 : 3); ++r) sums[r][g] = shifted_sums(low, high, rows[r]);
        }
        if (even_chroma) {
            // Pixels 0, 2, 4, 6 of the eight, each with the first copy.
            const __m128i a = four_pixels<Bytes>(line, 2 * half), b = four_pixels<Bytes>(line, 2 * half + 1);
            const __m128i px = _mm_castps_si128(_mm_shuffle_ps(_mm_castsi128_ps(a), _mm_castsi128_ps(b), _MM_SHUFFLE(2, 0, 2, 0)));
            const __m128i low = _mm_cvtepu8_epi16(px), high = _mm_cvtepu8_epi16(_mm_srli_si128(px, 8));
            for (int r = 1; r < 3; ++r) even[r] = shifted_sums(low, high, _mm_unpacklo_epi64(rows[r], rows[r]));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(y + 8 * half), _mm_add_epi16(_mm_packs_epi32(sums[0][0], sums[0][1]), bias[0]));
        if (even_chroma) {
            // Four samples of each half: the low half of a packed register.
            for (int r = 1; r < 3; ++r)
                _mm_storel_epi64(reinterpret_cast<__m128i*>(out[r] + 4 * half), _mm_add_epi16(_mm_packs_epi32(even[r], even[r]), bias[r]));
        } else {
            for (int r = 1; r < 3; ++r)
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out[r] + 8 * half),
                                 _mm_add_epi16(_mm_packs_epi32(sums[r][0], sums[r][1]), bias[r]));
        }
    }
}

}  // namespace
}  // namespace vantrel::rgb_loader_forms
