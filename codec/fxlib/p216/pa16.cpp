/*
 * Splits 8-bit pixels into 16-bit luma, chroma and alpha planes, and weaves such planes back into
 * 64-bit or float pixels. The three functions share one shape: alignment is tested once and fixed
 * as template arguments, then each row goes in steps of 8 and ends in pairs. A pair is the
 * smallest unit because two pixels share one Cb, Cr. The pair loops repeat the vector arithmetic,
 * so a change to one form must be made in the other.
 */
#include "codec/fxlib/p216/pa16.h"

#include "codec/fxlib/frame/alignment.h"
#include "codec/fxlib/frame/empty_picture.h"
#include "codec/fxlib/frame/scalar_access.h"
#include "codec/fxlib/frame/vector_access.h"

#include <smmintrin.h>

#include <algorithm>
#include <cstring>

namespace fxlib {

namespace {

// Shared by the vector and pair loops. Multiplying by a rounded reciprocal can differ in the last
// bit from dividing, so both loops must keep the same operation.
constexpr float luma_scale = 1.0f / 56064.0f;
constexpr float chroma_scale = 1.0f / 57344.0f;
constexpr float alpha_scale = 1.0f / 65535.0f;

// Words up to 4096 give 0, and words above 60160 (4096 + 56064) are held at 1.
inline float luma_of(int y) { return std::min(float(std::max(y - 4096, 0)) * luma_scale, 1.0f); }
// Word 32768 gives 28672 / 57344 - 0.5 = 0; words up to 4096 give -0.5, and 65535 would give about
// 0.57 and is held at 0.5.
inline float chroma_of(int c) { return std::min(float(std::max(c - 4096, 0)) * chroma_scale - 0.5f, 0.5f); }

}  // namespace

void yuva_to_pa16(const uint8_t* s, int32_t ss, uint8_t* l, int32_t ls, uint8_t* c, int32_t cs, uint8_t* a,
                  int32_t as, int32_t width, int32_t height, uint8_t* opaque)
{
    bool all = true;
    if (!detail::is_empty_picture(width, height)) {
        // One flag covers all three destination planes, so a single unaligned plane or stride
        // moves every store to the unaligned form.
        const bool da = is_aligned16(l, ls) && is_aligned16(c, cs) && is_aligned16(a, as);
        simd::with_variant(is_aligned16(s, ss), da, [&]<bool sa, bool dal>() {
            // Per load of 4 pixels: Y bytes, alpha bytes, and the chroma of
            // pixels 0 and 2, each in the low 4 bytes.
            const __m128i pick = _mm_setr_epi8(0, 4, 8, 12, 3, 7, 11, 15, 1, 2, 9, 10, -1, -1, -1, -1);
            const __m128i zero = _mm_setzero_si128();
            for (int32_t r = 0; r < height; ++r) {
                const uint8_t* p = simd::row(s, ss, r);
                uint8_t* lo = simd::row(l, ls, r);
                uint8_t* co = simd::row(c, cs, r);
                uint8_t* ao = simd::row(a, as, r);
                // Opacity is gathered per row in two parts: low keeps the smallest alpha word seen
                // in each lane of the vector steps, tail the AND of the alpha words from the
                // pairs. Both start at all ones, so a part that handles no pixels does not affect
                // the result.
                __m128i low = _mm_set1_epi16(-1);
                uint16_t tail = 0xFFFF;
                int32_t i = 0;
                for (; width - i >= 8; i += 8) {
                    const __m128i x = _mm_shuffle_epi8(simd::load<sa>(p + 4 * i), pick);
                    const __m128i y = _mm_shuffle_epi8(simd::load<sa>(p + 4 * i + 16), pick);
                    // Bytes: Y0-3 Y4-7 | A0-3 A4-7 | C0 C2 C4 C6 ...
                    const __m128i yy = _mm_unpacklo_epi32(x, y);                       // Y0-7, A0-7
                    // The third dword of each shuffled load holds its two chroma pairs; the zeroed
                    // fourth dwords land in the upper half, which is not used.
                    const __m128i cc = _mm_unpackhi_epi32(x, y);                       // chroma 0-3
                    // Zero goes in as the low byte, which multiplies by 256: Y = 16 becomes
                    // 0x1000.
                    simd::store<dal>(lo + 2 * i, _mm_unpacklo_epi8(zero, yy));
                    // Pairing a byte with itself multiplies by 257, so 255 reaches the full 65535
                    // and 128 becomes 0x8080.
                    const __m128i aw = _mm_unpackhi_epi8(yy, yy);                      // A * 257
                    simd::store<dal>(ao + 2 * i, aw);
                    simd::store<dal>(co + 2 * i, _mm_unpacklo_epi8(zero, cc));
                    low = _mm_min_epu16(low, aw);
                }
                for (; width - i >= 2; i += 2) {
                    const uint8_t* q = p + 4 * i;
                    put16(lo + 2 * i, uint16_t(q[0] << 8));
                    put16(lo + 2 * i + 2, uint16_t(q[4] << 8));
                    // Chroma comes from the first pixel of the pair alone; that of the second,
                    // q[5] and q[6], is dropped.
                    put16(co + 2 * i, uint16_t(q[1] << 8));
                    put16(co + 2 * i + 2, uint16_t(q[2] << 8));
                    put16(ao + 2 * i, uint16_t(q[3] * 257));
                    put16(ao + 2 * i + 2, uint16_t(q[7] * 257));
                    // The multiplications bind tighter than the ANDs. Alpha 255 and 254 give
                    // 0xFFFF & 0xFEFE = 0xFEFE, and once a bit is cleared it stays cleared for the
                    // row.
                    tail = uint16_t(tail & q[3] * 257 & q[7] * 257);
                }
                const bool row_opaque =
                    tail == 0xFFFF && _mm_movemask_epi8(_mm_cmpeq_epi16(low, _mm_set1_epi16(-1))) == 0xFFFF;
                all = all && row_opaque;
            }
        });
    }
    if (opaque) *opaque = all ? 1 : 0;
}

void pa16_to_cbcrya64(const uint8_t* l, int32_t ls, const uint8_t* c, int32_t cs, const uint8_t* a, int32_t as,
                      uint8_t* d, int32_t ds, int32_t width, int32_t height)
{
    if (detail::is_empty_picture(width, height)) return;
    const bool sa = is_aligned16(l, ls) && is_aligned16(c, cs) && is_aligned16(a, as);
    // Division truncates toward zero, so a stride of 4099 becomes 4098 and -7 becomes -6.
    const int32_t dw = ds / 2 * 2;
    simd::with_variant(sa, is_aligned16(d, ds), [&]<bool sal, bool da>() {
        for (int32_t r = 0; r < height; ++r) {
            const uint8_t* py = simd::row(l, ls, r);
            const uint8_t* pc = simd::row(c, cs, r);
            const uint8_t* pa = simd::row(a, as, r);
            uint8_t* o = simd::row(d, dw, r);
            int32_t i = 0;
            for (; width - i >= 8; i += 8) {
                const __m128i y = simd::load<sal>(py + 2 * i), ch = simd::load<sal>(pc + 2 * i),
                              al = simd::load<sal>(pa + 2 * i);
                // Y and A are joined as Y0 A0 Y1 A1 and so on, ready to be the upper half of each
                // 8-byte pixel.
                const __m128i ya_lo = _mm_unpacklo_epi16(y, al), ya_hi = _mm_unpackhi_epi16(y, al);
                // Each Cb, Cr dword is doubled, giving pair 0, pair 0, pair 1, pair 1 in c_lo.
                // Interleaving dwords with ya_lo then yields pair 0, Y0 A0, pair 0, Y1 A1: two
                // finished pixels per store.
                const __m128i c_lo = _mm_unpacklo_epi32(ch, ch), c_hi = _mm_unpackhi_epi32(ch, ch);
                simd::store<da>(o + 8 * i, _mm_unpacklo_epi32(c_lo, ya_lo));
                simd::store<da>(o + 8 * i + 16, _mm_unpackhi_epi32(c_lo, ya_lo));
                simd::store<da>(o + 8 * i + 32, _mm_unpacklo_epi32(c_hi, ya_hi));
                simd::store<da>(o + 8 * i + 48, _mm_unpackhi_epi32(c_hi, ya_hi));
            }
            for (; width - i >= 2; i += 2)
                for (int k = 0; k < 2; ++k) {
                    uint8_t* q = o + 8 * (i + k);
                    // i is even here, so byte 2 * i is the start of a 4-byte chroma pair, and both
                    // pixels copy the same one.
                    std::memcpy(q, pc + 2 * i, 4);
                    std::memcpy(q + 4, py + 2 * (i + k), 2);
                    std::memcpy(q + 6, pa + 2 * (i + k), 2);
                }
        }
    });
}

void pa16_to_ayuvf32(const uint8_t* l, int32_t ls, const uint8_t* c, int32_t cs, const uint8_t* a, int32_t as,
                     uint8_t* d, int32_t ds, int32_t width, int32_t height)
{
    if (detail::is_empty_picture(width, height)) return;
    const bool sa = is_aligned16(l, ls) && is_aligned16(c, cs) && is_aligned16(a, as);
    simd::with_variant(sa, is_aligned16(d, ds), [&]<bool sal, bool da>() {
        const __m128i black = _mm_set1_epi16(4096);
        const __m128 ys = _mm_set1_ps(luma_scale), cs4 = _mm_set1_ps(chroma_scale), as4 = _mm_set1_ps(alpha_scale);
        const __m128 one = _mm_set1_ps(1.0f), half = _mm_set1_ps(0.5f);
        for (int32_t r = 0; r < height; ++r) {
            const uint8_t* py = simd::row(l, ls, r);
            const uint8_t* pc = simd::row(c, cs, r);
            const uint8_t* pa = simd::row(a, as, r);
            uint8_t* o = simd::row(d, ds, r);
            int32_t i = 0;
            for (; width - i >= 8; i += 8) {
                // The saturating subtraction stops at 0 where a plain one would wrap, matching the
                // max(..., 0) of the pair code.
                const __m128i y = _mm_subs_epu16(simd::load<sal>(py + 2 * i), black);
                const __m128i ch = _mm_subs_epu16(simd::load<sal>(pc + 2 * i), black);
                const __m128i al = simd::load<sal>(pa + 2 * i);
                // Zero extension keeps words above 32767 positive before the signed conversion to
                // float.
                auto lo32 = [](__m128i v) { return _mm_cvtepi32_ps(_mm_cvtepu16_epi32(v)); };
                auto hi32 = [](__m128i v) { return _mm_cvtepi32_ps(_mm_cvtepu16_epi32(_mm_srli_si128(v, 8))); };
                const __m128 yv[2] = {_mm_min_ps(_mm_mul_ps(lo32(y), ys), one), _mm_min_ps(_mm_mul_ps(hi32(y), ys), one)};
                const __m128 av[2] = {_mm_mul_ps(lo32(al), as4), _mm_mul_ps(hi32(al), as4)};
                // Chroma words Cb0 Cr0 Cb1 Cr1 ...: four pairs in two vectors.
                const __m128 cv[2] = {_mm_min_ps(_mm_sub_ps(_mm_mul_ps(lo32(ch), cs4), half), half),
                                      _mm_min_ps(_mm_sub_ps(_mm_mul_ps(hi32(ch), cs4), half), half)};
                for (int k = 0; k < 8; ++k) {
                    const __m128 pair = cv[k / 4];
                    // Each cv vector holds two chroma pairs for four pixels. For k = 5, cv[1] and
                    // lane 0 select pair 2, shared by pixels 4 and 5; k = 7 gets lane 2, pair 3.
                    const int lane = (k % 4) / 2 * 2;  // Cb of this pixel's pair
                    alignas(16) float cvals[4], yvals[4], avals[4];
                    _mm_store_ps(cvals, pair);
                    _mm_store_ps(yvals, yv[k / 4]);
                    _mm_store_ps(avals, av[k / 4]);
                    // The planes store Cb before Cr but the float pixel starts with Cr, hence lane
                    // + 1 first.
                    const __m128 px = _mm_setr_ps(cvals[lane + 1], cvals[lane], yvals[k % 4], avals[k % 4]);
                    // A pixel is 16 bytes, so in an aligned row each pixel address is aligned as
                    // well.
                    if constexpr (da) _mm_store_ps(reinterpret_cast<float*>(o + 16 * (i + k)), px);
                    else _mm_storeu_ps(reinterpret_cast<float*>(o + 16 * (i + k)), px);
                }
            }
            for (; width - i >= 2; i += 2) {
                // Same order of operations as the vector step: subtract, scale, offset, then
                // limit, so the rounding agrees.
                const float cb = chroma_of(get16(pc + 2 * i)), cr = chroma_of(get16(pc + 2 * i + 2));
                for (int k = 0; k < 2; ++k) {
                    const float px[4] = {cr, cb, luma_of(get16(py + 2 * (i + k))),
                                         float(get16(pa + 2 * (i + k))) * alpha_scale};
                    // The byte copy puts no alignment demand on the destination.
                    std::memcpy(o + 16 * (i + k), px, 16);
                }
            }
        }
    });
}

}  // namespace fxlib
