#include "codec/fxlib/expand/alpha_range.h"

#include "codec/fxlib/expand/expand_entry.h"
#include "codec/fxlib/frame/vector_access.h"

#include <smmintrin.h>

namespace fxlib {

namespace {

// Four pixels: a saturating subtraction clears bytes 0 to 2 and leaves
// max(A - 17, 0) in byte 3, so bytes 2 and 3 form (A - 17) * 256; the high
// half of its product with 301 is floor(301 * (A - 17) / 256), clamped to 255
// and moved back to byte 3, and the colour bytes come back from the source.
inline __m128i expand4(__m128i v)
{
    const __m128i subtrahend = _mm_set1_epi32(int32_t(0x11FFFFFFu));
    const __m128i scale = _mm_set1_epi16(301);
    const __m128i ceiling = _mm_set1_epi16(255);
    const __m128i colour = _mm_set1_epi32(0x00FFFFFF);
    const __m128i a = _mm_min_epu16(_mm_mulhi_epu16(_mm_subs_epu8(v, subtrahend), scale), ceiling);
    return _mm_blendv_epi8(_mm_slli_si128(a, 1), v, colour);
}

template <bool source_aligned, bool destination_aligned>
void alpha_row(const uint8_t* src, uint8_t* dst, int32_t count)
{
    int32_t i = 0;
    for (; count - i >= 4; i += 4)
        simd::store<destination_aligned>(dst + 4 * i, expand4(simd::load<source_aligned>(src + 4 * i)));
    for (; i < count; ++i) {
        const uint8_t* p = src + 4 * i;
        uint8_t* q = dst + 4 * i;
        q[0] = p[0];
        q[1] = p[1];
        q[2] = p[2];
        q[3] = expand_detail::full_range_alpha(p[3]);
    }
}

const expand_detail::row_fn alpha_rows[4] = {expand_alpha_range_aa, expand_alpha_range_au, expand_alpha_range_ua,
                                             expand_alpha_range_uu};

}  // namespace

void expand_alpha_range_aa(const uint8_t* s, uint8_t* d, int32_t n) { alpha_row<true, true>(s, d, n); }
void expand_alpha_range_au(const uint8_t* s, uint8_t* d, int32_t n) { alpha_row<true, false>(s, d, n); }
void expand_alpha_range_ua(const uint8_t* s, uint8_t* d, int32_t n) { alpha_row<false, true>(s, d, n); }
void expand_alpha_range_uu(const uint8_t* s, uint8_t* d, int32_t n) { alpha_row<false, false>(s, d, n); }

void alpha_video_to_full_range(const uint8_t* s, int32_t ss, uint8_t* d, int32_t ds, int32_t w, int32_t h)
{
    expand_detail::expand_picture(alpha_rows, 4, s, ss, d, ds, w, h);
}

}  // namespace fxlib
