// The grey and alpha-range rows on AVX2: 16 grey pixels (64 output bytes) or
// 8 alpha pixels a step, the same operations as the baseline blocks in each
// 128-bit lane; the baseline row kernels finish the row.
#include "codec/fxlib/expand/alpha_range.h"
#include "codec/fxlib/expand/expand_rows.h"
#include "codec/fxlib/expand/gray_to_bgra.h"

#include <immintrin.h>

namespace fxlib::expand_detail {

namespace {

// The destination of a row starts 16-byte aligned in the aligned variants,
// so the 32-byte stores are unaligned ones there too; the variant only picks
// the baseline row for the rest.
template <bool destination_aligned>
void gray_row(const uint8_t* src, uint8_t* dst, int32_t count)
{
    int32_t i = 0;
    if (count >= 16) {
        // Lane 0 spreads pixels 0 to 3 and lane 1 pixels 4 to 7 of the
        // 8 bytes it holds; the second pair of stores takes bytes 8 to 15.
        const __m256i spread_lo = _mm256_setr_epi8(0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5,
                                                   5, 6, 6, 6, 6, 7, 7, 7, 7);
        const __m256i spread_hi = _mm256_setr_epi8(8, 8, 8, 8, 9, 9, 9, 9, 10, 10, 10, 10, 11, 11, 11, 11, 12, 12, 12,
                                                   12, 13, 13, 13, 13, 14, 14, 14, 14, 15, 15, 15, 15);
        const __m256i opaque = _mm256_set1_epi32(int32_t(0xFF000000u));
        for (; count - i >= 16; i += 16) {
            const __m256i v =
                _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i)));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 4 * i),
                                _mm256_or_si256(_mm256_shuffle_epi8(v, spread_lo), opaque));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 4 * i + 32),
                                _mm256_or_si256(_mm256_shuffle_epi8(v, spread_hi), opaque));
        }
    }
    if (destination_aligned) y8_to_bgra_aa(src + i, dst + 4 * i, count - i);
    else y8_to_bgra_au(src + i, dst + 4 * i, count - i);
}

template <bool source_aligned, bool destination_aligned>
void alpha_row(const uint8_t* src, uint8_t* dst, int32_t count)
{
    int32_t i = 0;
    if (count >= 8) {
        const __m256i subtrahend = _mm256_set1_epi32(int32_t(0x11FFFFFFu));
        const __m256i scale = _mm256_set1_epi16(301);
        const __m256i ceiling = _mm256_set1_epi16(255);
        const __m256i colour = _mm256_set1_epi32(0x00FFFFFF);
        for (; count - i >= 8; i += 8) {
            const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + 4 * i));
            const __m256i a =
                _mm256_min_epu16(_mm256_mulhi_epu16(_mm256_subs_epu8(v, subtrahend), scale), ceiling);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 4 * i),
                                _mm256_blendv_epi8(_mm256_slli_si256(a, 1), v, colour));
        }
    }
    if (source_aligned) {
        if (destination_aligned) expand_alpha_range_aa(src + 4 * i, dst + 4 * i, count - i);
        else expand_alpha_range_au(src + 4 * i, dst + 4 * i, count - i);
    } else {
        if (destination_aligned) expand_alpha_range_ua(src + 4 * i, dst + 4 * i, count - i);
        else expand_alpha_range_uu(src + 4 * i, dst + 4 * i, count - i);
    }
}

}  // namespace

const row_fn gray_rows_avx2[4] = {gray_row<true>, gray_row<false>, gray_row<true>, gray_row<false>};
const row_fn alpha_rows_avx2[4] = {alpha_row<true, true>, alpha_row<true, false>, alpha_row<false, true>,
                                   alpha_row<false, false>};

}  // namespace fxlib::expand_detail
