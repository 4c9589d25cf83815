#include "codec/fxlib/p216/p216_to_rgba.h"

#include "codec/fxlib/frame/alignment.h"
#include "codec/fxlib/frame/empty_picture.h"
#include "codec/fxlib/frame/vector_access.h"

#include <smmintrin.h>

namespace fxlib {

namespace {

inline uint8_t clamp6(int v)
{
    v >>= 6;
    return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
}

}  // namespace

void p216_to_rgba_bt2020(const uint8_t* l, int32_t ls, const uint8_t* c, int32_t cs, uint8_t* d, int32_t ds,
                         int32_t width, int32_t height)
{
    if (detail::is_empty_picture(width, height)) return;
    simd::with_variant(is_aligned16_2planes(l, ls, c, cs), is_aligned16(d, ds), [&]<bool sa, bool da>() {
        const __m128i spread = _mm_setr_epi8(1, 3, 1, 3, 5, 7, 5, 7, 9, 11, 9, 11, 13, 15, 13, 15);
        const __m128i neutral = _mm_set1_epi8(char(0x80));
        const __m128i luma = _mm_set1_epi16(74), bias = _mm_set1_epi16(1192);
        // (u factor, v factor) byte pairs against the signed (u, v).
        const __m128i red = _mm_set1_epi16(107 << 8), green = _mm_set1_epi16(42 << 8 | 12),
                      blue = _mm_set1_epi16(137);
        const __m128i opaque = _mm_set1_epi8(-1);
        for (int32_t r = 0; r < height; ++r) {
            const uint8_t* py = simd::row(l, ls, r);
            const uint8_t* pc = simd::row(c, cs, r);
            uint8_t* o = simd::row(d, ds, r);
            int32_t i = 0;
            for (; width - i >= 8; i += 8) {
                const __m128i lt = _mm_sub_epi16(_mm_mullo_epi16(_mm_srli_epi16(simd::load<sa>(py + 2 * i), 8), luma), bias);
                const __m128i uv = _mm_sub_epi8(_mm_shuffle_epi8(simd::load<sa>(pc + 2 * i), spread), neutral);
                // Saturating sums: only blue can leave 16 bits, and then only
                // above 32767, which clamps to 255 either way.
                const __m128i rr = _mm_srai_epi16(_mm_adds_epi16(lt, _mm_maddubs_epi16(red, uv)), 6);
                const __m128i gg = _mm_srai_epi16(_mm_subs_epi16(lt, _mm_maddubs_epi16(green, uv)), 6);
                const __m128i bb = _mm_srai_epi16(_mm_adds_epi16(lt, _mm_maddubs_epi16(blue, uv)), 6);
                const __m128i rg = _mm_unpacklo_epi8(_mm_packus_epi16(rr, rr), _mm_packus_epi16(gg, gg));
                const __m128i ba = _mm_unpacklo_epi8(_mm_packus_epi16(bb, bb), opaque);
                simd::store<da>(o + 4 * i, _mm_unpacklo_epi16(rg, ba));
                simd::store<da>(o + 4 * i + 16, _mm_unpackhi_epi16(rg, ba));
            }
            for (; width - i >= 2; i += 2) {
                const int u = pc[2 * i + 1] - 128, v = pc[2 * i + 3] - 128;
                for (int k = 0; k < 2; ++k) {
                    const int lt = 74 * py[2 * (i + k) + 1] - 1192;
                    uint8_t* q = o + 4 * (i + k);
                    q[0] = clamp6(lt + 107 * v);
                    q[1] = clamp6(lt - (12 * u + 42 * v));
                    q[2] = clamp6(lt + 137 * u);
                    q[3] = 255;
                }
            }
        }
    });
}

}  // namespace fxlib
