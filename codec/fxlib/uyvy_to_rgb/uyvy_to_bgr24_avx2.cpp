// UYVY to 24-bit BGR on AVX2: the baseline step on both 128-bit lanes at
// once (its shuffles and multiply-adds stay within a lane), 16 pixels and 48
// output bytes a step; the baseline steps and pairs finish the row.
#include "codec/fxlib/uyvy_to_rgb/uyvy_bgr24_paths.h"
#include "codec/fxlib/uyvy_to_rgb/uyvy_bgr24_row.h"

#include <immintrin.h>

namespace fxlib::bgr24_detail {

namespace {

inline __m256i both(__m128i v) { return _mm256_broadcastsi128_si256(v); }

template <const matrix& M>
void wide_row_of(const uint8_t* src, uint8_t* dst, int32_t count)
{
    if (count < 2) return;
    const ptrdiff_t n = count;
    ptrdiff_t i = 0;
    if (n >= 8) {
        static const step_constants c = make_constants<M>();
        if (n >= 16) {
            const __m256i yu_lo = both(c.yu_lo), yu_hi = both(c.yu_hi), yv_lo = both(c.yv_lo), yv_hi = both(c.yv_hi);
            const __m256i b_yu = both(c.b_yu), g_yu = both(c.g_yu), g_yv = both(c.g_yv), r_yv = both(c.r_yv);
            const __m256i kb = both(c.kb), kg = both(c.kg), kr = both(c.kr);
            const __m256i out_bg0 = both(c.out_bg0), out_r0 = both(c.out_r0), out_bg1 = both(c.out_bg1),
                          out_r1 = both(c.out_r1);
            for (; n - i >= 16; i += 16) {
                _mm_prefetch(reinterpret_cast<const char*>(src + 2 * i + 512), _MM_HINT_NTA);
                const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + 2 * i));
                const __m256i yu0 = _mm256_shuffle_epi8(s, yu_lo), yu1 = _mm256_shuffle_epi8(s, yu_hi);
                const __m256i yv0 = _mm256_shuffle_epi8(s, yv_lo), yv1 = _mm256_shuffle_epi8(s, yv_hi);
                const __m256i b0 = _mm256_srai_epi32(_mm256_add_epi32(_mm256_madd_epi16(yu0, b_yu), kb), 8);
                const __m256i b1 = _mm256_srai_epi32(_mm256_add_epi32(_mm256_madd_epi16(yu1, b_yu), kb), 8);
                const __m256i r0 = _mm256_srai_epi32(_mm256_add_epi32(_mm256_madd_epi16(yv0, r_yv), kr), 8);
                const __m256i r1 = _mm256_srai_epi32(_mm256_add_epi32(_mm256_madd_epi16(yv1, r_yv), kr), 8);
                const __m256i g0 = _mm256_srai_epi32(
                    _mm256_add_epi32(_mm256_add_epi32(_mm256_madd_epi16(yv0, g_yv), _mm256_madd_epi16(yu0, g_yu)), kg),
                    8);
                const __m256i g1 = _mm256_srai_epi32(
                    _mm256_add_epi32(_mm256_add_epi32(_mm256_madd_epi16(yv1, g_yv), _mm256_madd_epi16(yu1, g_yu)), kg),
                    8);
                const __m256i bg = _mm256_packus_epi16(_mm256_packs_epi32(b0, b1), _mm256_packs_epi32(g0, g1));
                const __m256i r = _mm256_packus_epi16(_mm256_packs_epi32(r0, r1), _mm256_setzero_si256());
                const __m256i out0 =
                    _mm256_or_si256(_mm256_shuffle_epi8(bg, out_bg0), _mm256_shuffle_epi8(r, out_r0));
                const __m256i out1 =
                    _mm256_or_si256(_mm256_shuffle_epi8(bg, out_bg1), _mm256_shuffle_epi8(r, out_r1));
                // Lane 0 holds pixels 0 to 7, lane 1 pixels 8 to 15.
                store24(dst + 3 * i, _mm256_castsi256_si128(out0), _mm256_castsi256_si128(out1));
                store24(dst + 3 * i + 24, _mm256_extracti128_si256(out0, 1), _mm256_extracti128_si256(out1, 1));
            }
        }
        for (; n - i >= 8; i += 8) {
            __m128i out0, out1;
            step8(c, _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 2 * i)), out0, out1);
            store24(dst + 3 * i, out0, out1);
        }
    }
    pairs<M>(src + 2 * i, dst + 3 * i, (n - i) / 2);
}

}  // namespace

// The 256-bit loads are unaligned in every variant; alignment changes no byte.
const wide_row rows601_avx2[4] = {wide_row_of<bt601>, wide_row_of<bt601>, wide_row_of<bt601>, wide_row_of<bt601>};
const wide_row rows709_avx2[4] = {wide_row_of<bt709>, wide_row_of<bt709>, wide_row_of<bt709>, wide_row_of<bt709>};

}  // namespace fxlib::bgr24_detail
