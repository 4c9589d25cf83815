/*
 * Converts packed B, G, R pixels to UYVY with integer weights. The picture entry picks a row
 * kernel from a table by alignment, then runs it over the whole picture or row by row. The kernels
 * all lead to bgr24_row, which takes blocks of 8 pixels through four_pixels and finishes in pairs
 * through luma, cb and cr. The vector weights and the scalar formulas must stay equal, or the
 * output would depend on where the blocks end.
 */
#include "codec/fxlib/rgb_to_yuv/bgr24_to_uyvy.h"

#include "codec/fxlib/frame/alignment.h"
#include "codec/fxlib/frame/empty_picture.h"
#include "codec/fxlib/frame/vector_access.h"

#include <smmintrin.h>

#include <limits>

namespace fxlib {

namespace {

// The weights sum to 220, so white gives 16 + (220 * 255 >> 8) = 235 and the result fits a byte.
inline uint8_t luma(const uint8_t* p) { return uint8_t(16 + ((16 * p[0] + 157 * p[1] + 47 * p[2]) >> 8)); }
// The weights sum to -1, so white gives 128 + (-255 >> 8) = 127, the shift rounding down. The
// extremes are 15 and 239.
inline uint8_t cb(const uint8_t* p) { return uint8_t(128 + ((112 * p[0] - 87 * p[1] - 26 * p[2]) >> 8)); }
inline uint8_t cr(const uint8_t* p) { return uint8_t(128 + ((112 * p[2] - 102 * p[1] - 10 * p[0]) >> 8)); }

// Four packed pixels (the low 12 bytes of v) to their luma sums and their
// alternating Cb, Cr sums, shifted by 8: the pixels spread to B, G, R, R
// groups, widened to 16 bits, and multiplied pairwise into 32-bit sums. The
// weight 157 does not fit a byte, hence the 16-bit multiply-adds.
struct sums4 {
    // c holds Cb of pixel 0, Cr of pixel 1, Cb of pixel 2 and Cr of pixel 3.
    __m128i y, c;
};

inline sums4 four_pixels(__m128i v, __m128i spread, __m128i wy, __m128i wc)
{
    const __m128i g = _mm_shuffle_epi8(v, spread);
    const __m128i p01 = _mm_cvtepu8_epi16(g);
    const __m128i p23 = _mm_unpackhi_epi8(g, _mm_setzero_si128());
    const __m128i y = _mm_hadd_epi32(_mm_madd_epi16(p01, wy), _mm_madd_epi16(p23, wy));
    const __m128i c = _mm_hadd_epi32(_mm_madd_epi16(p01, wc), _mm_madd_epi16(p23, wc));
    // Arithmetic shifts, so negative chroma sums round down as they do in cb and cr.
    return {_mm_srai_epi32(y, 8), _mm_srai_epi32(c, 8)};
}

template <bool destination_aligned>
void bgr24_row(const uint8_t* src, uint8_t* dst, int32_t count)
{
    if (count < 2) return;
    const ptrdiff_t n = count;
    ptrdiff_t i = 0;
    // A block reads 28 bytes: two loads 12 bytes apart. It runs while 32
    // source bytes remain (11 pixels), so no load leaves the row.
    if (n >= 11) {
        // R is doubled only to fill the fourth lane, where the weights are 0.
        const __m128i spread = _mm_setr_epi8(0, 1, 2, 2, 3, 4, 5, 5, 6, 7, 8, 8, 9, 10, 11, 11);
        const __m128i wy = _mm_setr_epi16(16, 157, 47, 0, 16, 157, 47, 0);
        const __m128i wc = _mm_setr_epi16(112, -87, -26, 0, -10, -102, 112, 0);
        const __m128i offsets = _mm_setr_epi16(128, 16, 128, 16, 128, 16, 128, 16);
        // With 20 pixels, blocks start at 0 and 8 (60, then 36 bytes left); the last 4 pixels, 12
        // bytes, go to the pair loop.
        for (; 3 * (n - i) >= 32; i += 8) {
            const uint8_t* p = src + 3 * i;
            simd::prefetch_ahead(p);
            const sums4 a = four_pixels(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), spread, wy, wc);
            const sums4 b = four_pixels(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 12)), spread, wy, wc);
            // The values lie between -113 and 219, so neither this packing nor the later one to
            // bytes clamps anything.
            const __m128i y = _mm_packs_epi32(a.y, b.y);
            const __m128i c = _mm_packs_epi32(a.c, b.c);
            const __m128i lo = _mm_add_epi16(_mm_unpacklo_epi16(c, y), offsets);
            const __m128i hi = _mm_add_epi16(_mm_unpackhi_epi16(c, y), offsets);
            simd::store<destination_aligned>(dst + 2 * i, _mm_packus_epi16(lo, hi));
        }
    }
    for (; n - i >= 2; i += 2) {
        const uint8_t* p0 = src + 3 * i;
        const uint8_t* p1 = p0 + 3;
        uint8_t* q = dst + 2 * i;
        q[0] = cb(p0);
        q[1] = luma(p0);
        q[2] = cr(p1);
        q[3] = luma(p1);
    }
}

using row_fn = void (*)(const uint8_t*, uint8_t*, int32_t);
// Indexed by the result of pick_variant, so the order here must match its values.
const row_fn rows[4] = {bgr24_to_uyvy_bt709_aa, bgr24_to_uyvy_bt709_au, bgr24_to_uyvy_bt709_ua,
                        bgr24_to_uyvy_bt709_uu};

}  // namespace

void bgr24_to_uyvy_bt709_aa(const uint8_t* s, uint8_t* d, int32_t n) { bgr24_row<true>(s, d, n); }
void bgr24_to_uyvy_bt709_au(const uint8_t* s, uint8_t* d, int32_t n) { bgr24_row<false>(s, d, n); }
void bgr24_to_uyvy_bt709_ua(const uint8_t* s, uint8_t* d, int32_t n) { bgr24_row<true>(s, d, n); }
void bgr24_to_uyvy_bt709_uu(const uint8_t* s, uint8_t* d, int32_t n) { bgr24_row<false>(s, d, n); }

void bgr24_to_uyvy_bt709(const uint8_t* src, int32_t src_stride, uint8_t* dst, int32_t dst_stride, int32_t width,
                         int32_t height)
{
    if (detail::is_empty_picture(width, height)) return;
    const row_fn f = rows[int(pick_variant(is_aligned16(src, src_stride), is_aligned16(dst, dst_stride)))];
    const int64_t pixels = int64_t(width) * height;
    // For one row pixels equals width, so the narrowing below holds without the limit test.
    if (height == 1 || (src_stride == int64_t(width) * 3 && dst_stride == int64_t(width) * 2 &&
                        pixels <= std::numeric_limits<int32_t>::max())) {
        f(src, dst, int32_t(pixels));
        return;
    }
    for (int32_t r = 0; r < height; ++r) f(src + int64_t(r) * src_stride, dst + int64_t(r) * dst_stride, width);
}

}  // namespace fxlib
