/*
 * Expands grey bytes to opaque four-byte pixels. The picture entry hands its table of row
 * functions to expand_picture, which picks one by alignment and calls it once for the whole
 * picture or once per row. All four row functions lead to one template that differs only in how it
 * stores.
 */
#include "codec/fxlib/expand/gray_to_bgra.h"

#include "codec/fxlib/expand/expand_entry.h"
#include "codec/fxlib/frame/vector_access.h"

#include <smmintrin.h>

namespace fxlib {

namespace {

template <bool destination_aligned>
void gray_row(const uint8_t* src, uint8_t* dst, int32_t count)
{
    int32_t i = 0;
    if (count >= 8) {
        const __m128i spread_lo = _mm_setr_epi8(0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3);
        const __m128i spread_hi = _mm_setr_epi8(4, 4, 4, 4, 5, 5, 5, 5, 6, 6, 6, 6, 7, 7, 7, 7);
        const __m128i opaque = _mm_set1_epi32(int32_t(0xFF000000u));
        for (; count - i >= 8; i += 8) {
            const __m128i v = simd::load8(src + i);
            // The shuffle copies each grey byte into all four bytes of its pixel and the OR then
            // forces the last to 255: 0x40 becomes 40 40 40 40, then 40 40 40 FF. Each step writes
            // 32 bytes, so an aligned destination stays aligned.
            simd::store<destination_aligned>(dst + 4 * i, _mm_or_si128(_mm_shuffle_epi8(v, spread_lo), opaque));
            simd::store<destination_aligned>(dst + 4 * i + 16, _mm_or_si128(_mm_shuffle_epi8(v, spread_hi), opaque));
        }
    }
    for (; i < count; ++i) expand_detail::gray_pixel(src[i], dst + 4 * i);
}

const expand_detail::row_fn gray_rows[4] = {y8_to_bgra_aa, y8_to_bgra_au, y8_to_bgra_ua, y8_to_bgra_uu};

}  // namespace

void y8_to_bgra_aa(const uint8_t* s, uint8_t* d, int32_t n) { gray_row<true>(s, d, n); }
void y8_to_bgra_au(const uint8_t* s, uint8_t* d, int32_t n) { gray_row<false>(s, d, n); }
void y8_to_bgra_ua(const uint8_t* s, uint8_t* d, int32_t n) { gray_row<true>(s, d, n); }
void y8_to_bgra_uu(const uint8_t* s, uint8_t* d, int32_t n) { gray_row<false>(s, d, n); }

void gray8_to_bgra(const uint8_t* s, int32_t ss, uint8_t* d, int32_t ds, int32_t w, int32_t h)
{
    expand_detail::expand_picture(gray_rows, 1, s, ss, d, ds, w, h);
}

}  // namespace fxlib
