/*
 * Converts 4:4:4 pictures, either packed four-component pixels (16-bit or float) or three planes
 * of 16-bit words, into a 16-bit luma plane and a plane of interleaved chroma pairs at half
 * horizontal resolution; the packed inputs also yield an alpha plane. Chroma is taken from the
 * even pixel of each pair and never averaged. Each conversion tests alignment once, passes it as
 * compile-time flags to a loop body, and walks each row in steps of eight pixels, then two. The
 * last column of an odd width is therefore left unwritten.
 */
#include "codec/fxlib/p216/p216_from_planes.h"

#include "codec/fxlib/frame/alignment.h"
#include "codec/fxlib/frame/scalar_access.h"
#include "codec/fxlib/frame/vector_access.h"

#include <smmintrin.h>

#include <cmath>
#include <cstring>

namespace fxlib {

namespace {

// Truncation toward zero with NaN as 0 and the result kept within a range
// that the offsets cannot push out of int.
inline int truncate(float v)
{
    // NaN compares false with both bounds below, so without this test it would reach the cast,
    // where converting it to int is undefined.
    if (std::isnan(v)) return 0;
    if (v < -131072.0f) return -131072;
    // The bound does not change a final word: 131072 + 4096 still saturates to 65535, and -131072
    // + 4096 to 0.
    if (v > 131072.0f) return 131072;
    return int(v);
}
// Saturates as _mm_packus_epi32 does in the vector steps, so -1 gives 0 and 70000 gives 65535 in
// both.
inline uint16_t word(int v) { return uint16_t(v < 0 ? 0 : v > 65535 ? 65535 : v); }

// Four floats to integers by the rounding mode, NaN as 0, clamped first so
// that the conversion never overflows.
inline __m128i round4(__m128 v)
{
    // The ordered compare is all ones except for NaN, which the AND turns into 0.0. It must come
    // before the clamp: _mm_max_ps returns its second operand for NaN, which would make it
    // -131072.
    v = _mm_and_ps(v, _mm_cmpord_ps(v, v));
    // Without the clamp a huge positive value would convert to the most negative int and pack to 0
    // where 65535 is due.
    v = _mm_min_ps(_mm_max_ps(v, _mm_set1_ps(-131072.0f)), _mm_set1_ps(131072.0f));
    return _mm_cvtps_epi32(v);
}

}  // namespace

void ayuv_u16_to_pa16(const uint8_t* s, int32_t ss, uint8_t* l, int32_t ls, uint8_t* c, int32_t cs, uint8_t* a,
                      int32_t as, int32_t width, int32_t height)
{
    if (width < 2 || height <= 0) return;
    // One flag covers all three destinations, so a single misaligned plane moves all of them to
    // unaligned stores.
    const bool da = is_aligned16(l, ls) && is_aligned16(c, cs) && is_aligned16(a, as);
    // Whole words: an odd stride acts as the even one toward zero.
    const int32_t sw = ss / 2 * 2, lw = ls / 2 * 2, cw = cs / 2 * 2, aw = as / 2 * 2;
    simd::with_variant(is_aligned16(s, ss), da, [&]<bool sa, bool dal>() {
        // Per 16-byte load (two pixels): luma words 2, 6 and alpha 3, 7 to
        // the low 4 bytes of two registers; chroma words 0, 1 of the first.
        const __m128i pick_l = _mm_setr_epi8(4, 5, 12, 13, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
        const __m128i pick_a = _mm_setr_epi8(6, 7, 14, 15, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
        for (int32_t r = 0; r < height; ++r) {
            const uint8_t* p = simd::row(s, sw, r);
            uint8_t* lo = simd::row(l, lw, r);
            uint8_t* co = simd::row(c, cw, r);
            uint8_t* ao = simd::row(a, aw, r);
            int32_t i = 0;
            // Eight pixels are 64 source bytes, read as four loads, and fill one 16-byte vector in
            // each of the three planes.
            for (; width - i >= 8; i += 8) {
                __m128i v[4], lum[4], alp[4];
                for (int k = 0; k < 4; ++k) {
                    v[k] = simd::load<sa>(p + 8 * i + 16 * k);
                    lum[k] = _mm_shuffle_epi8(v[k], pick_l);
                    alp[k] = _mm_shuffle_epi8(v[k], pick_a);
                }
                // Each lum[k] holds two luma words in its low 4 bytes; joining by 4 and then by 8
                // bytes restores the order of pixels 0 to 7.
                simd::store<dal>(lo + 2 * i, _mm_unpacklo_epi64(_mm_unpacklo_epi32(lum[0], lum[1]),
                                                                _mm_unpacklo_epi32(lum[2], lum[3])));
                simd::store<dal>(ao + 2 * i, _mm_unpacklo_epi64(_mm_unpacklo_epi32(alp[0], alp[1]),
                                                                _mm_unpacklo_epi32(alp[2], alp[3])));
                // The low 4 bytes of each load are already the chroma pair of its even pixel, so
                // no shuffle is needed and the odd pixel's pair drops out.
                simd::store<dal>(co + 2 * i, _mm_unpacklo_epi64(_mm_unpacklo_epi32(v[0], v[1]),
                                                                _mm_unpacklo_epi32(v[2], v[3])));
            }
            // A width of 11 takes one step of eight and one of two here, leaving the last pixel.
            for (; width - i >= 2; i += 2) {
                for (int k = 0; k < 2; ++k) {
                    std::memcpy(lo + 2 * (i + k), p + 8 * (i + k) + 4, 2);
                    std::memcpy(ao + 2 * (i + k), p + 8 * (i + k) + 6, 2);
                }
                std::memcpy(co + 2 * i, p + 8 * i, 4);
            }
        }
    });
}

void ayuv_f32_to_pa16(const uint8_t* s, int32_t ss, uint8_t* l, int32_t ls, uint8_t* c, int32_t cs, uint8_t* a,
                      int32_t as, int32_t width, int32_t height)
{
    if (width < 2 || height <= 0) return;
    const bool da = is_aligned16(l, ls) && is_aligned16(c, cs) && is_aligned16(a, as);
    simd::with_variant(is_aligned16(s, ss), da, [&]<bool sa, bool dal>() {
        // With the offset added, luma 0 to 1 maps to 4096 to 60160 and chroma -0.5 to 0.5 to 4096
        // to 61440, with 0 at 32768. Alpha takes no offset and spans 0 to 65535.
        const __m128 half = _mm_set1_ps(0.5f), chroma_scale = _mm_set1_ps(57344.0f),
                     alpha_scale = _mm_set1_ps(65535.0f), luma_scale = _mm_set1_ps(56064.0f);
        const __m128i offset = _mm_set1_epi32(4096);
        for (int32_t r = 0; r < height; ++r) {
            const uint8_t* p = simd::row(s, ss, r);
            uint8_t* lo = simd::row(l, ls, r);
            uint8_t* co = simd::row(c, cs, r);
            uint8_t* ao = simd::row(a, as, r);
            int32_t i = 0;
            for (; width - i >= 8; i += 8) {
                __m128 px[8];
                for (int k = 0; k < 8; ++k) {
                    const uint8_t* q = p + 16 * (i + k);
                    px[k] = sa ? _mm_load_ps(reinterpret_cast<const float*>(q))
                               : _mm_loadu_ps(reinterpret_cast<const float*>(q));
                }
                // Columns of four pixels: (Cr, Cb, Y, A) rows transposed.
                __m128 t0 = px[0], t1 = px[1], t2 = px[2], t3 = px[3];
                _MM_TRANSPOSE4_PS(t0, t1, t2, t3);
                __m128 u0 = px[4], u1 = px[5], u2 = px[6], u3 = px[7];
                _MM_TRANSPOSE4_PS(u0, u1, u2, u3);
                // The pack saturates signed sums to 0..65535, so luma beyond its nominal range is
                // kept until it leaves the word: 1.2 would give about 71373 and becomes 65535.
                const __m128i y = _mm_packus_epi32(_mm_add_epi32(round4(_mm_mul_ps(t2, luma_scale)), offset),
                                                   _mm_add_epi32(round4(_mm_mul_ps(u2, luma_scale)), offset));
                const __m128i al =
                    _mm_packus_epi32(round4(_mm_mul_ps(t3, alpha_scale)), round4(_mm_mul_ps(u3, alpha_scale)));
                // Pixels 0, 2, 4, 6: lanes 0 and 2 of each column.
                const __m128 cb = _mm_shuffle_ps(t1, u1, _MM_SHUFFLE(2, 0, 2, 0));
                const __m128 cr = _mm_shuffle_ps(t0, u0, _MM_SHUFFLE(2, 0, 2, 0));
                const __m128i cbi = _mm_add_epi32(round4(_mm_mul_ps(_mm_add_ps(cb, half), chroma_scale)), offset);
                const __m128i cri = _mm_add_epi32(round4(_mm_mul_ps(_mm_add_ps(cr, half), chroma_scale)), offset);
                // Each register is packed with itself because only its low four words are used;
                // the unpack below then alternates them as Cb, Cr.
                const __m128i cbw = _mm_packus_epi32(cbi, cbi), crw = _mm_packus_epi32(cri, cri);
                simd::store<dal>(lo + 2 * i, y);
                simd::store<dal>(ao + 2 * i, al);
                simd::store<dal>(co + 2 * i, _mm_unpacklo_epi16(cbw, crw));
            }
            for (; width - i >= 2; i += 2) {
                for (int k = 0; k < 2; ++k) {
                    float f[4];
                    std::memcpy(f, p + 16 * (i + k), 16);
                    const float yv = f[2] * 56064.0f, av = f[3] * 65535.0f;
                    put16(lo + 2 * (i + k), word(truncate(yv) + 4096));
                    put16(ao + 2 * (i + k), word(truncate(av)));
                }
                float f[4];
                std::memcpy(f, p + 16 * i, 16);
                // The half is folded into the constant, 0.5 * 57344 = 28672. The pixel stores Cr
                // first and the output wants Cb first, hence the crossed indices.
                const float cbv = f[1] * 57344.0f + 28672.0f, crv = f[0] * 57344.0f + 28672.0f;
                put16(co + 2 * i, word(truncate(cbv) + 4096));
                put16(co + 2 * i + 2, word(truncate(crv) + 4096));
            }
        }
    });
}

namespace {

// The shift moves a sample to the top of its word. Bits pushed out are lost alike in both steps,
// by the 16-bit lanes of the vector shift and by the uint16_t casts of the scalar one.
template <int shift>
void i444_to_p216(const uint8_t* y, int32_t ys, const uint8_t* cb, int32_t cbs, const uint8_t* cr, int32_t crs,
                  uint8_t* l, int32_t ls, uint8_t* c, int32_t cs, int32_t width, int32_t height)
{
    // Rows are counted; a luma stride of 0 writes nothing, as it always has.
    if (width < 2 || height <= 0 || ys == 0) return;
    // The three sources share one flag and the two destinations another.
    const bool sa = is_aligned16_3planes(y, ys, cb, cbs, cr, crs);
    simd::with_variant(sa, is_aligned16_2planes(l, ls, c, cs), [&]<bool a, bool b>() {
        // Words 0, 2, 4, 6 of a load to the low 8 bytes.
        const __m128i even = _mm_setr_epi8(0, 1, 4, 5, 8, 9, 12, 13, -1, -1, -1, -1, -1, -1, -1, -1);
        for (int32_t r = 0; r < height; ++r) {
            const uint8_t* py = simd::row(y, ys, r);
            const uint8_t* pb = simd::row(cb, cbs, r);
            const uint8_t* pr = simd::row(cr, crs, r);
            uint8_t* lo = simd::row(l, ls, r);
            uint8_t* co = simd::row(c, cs, r);
            int32_t i = 0;
            for (; width - i >= 8; i += 8) {
                simd::store<b>(lo + 2 * i, _mm_slli_epi16(simd::load<a>(py + 2 * i), shift));
                const __m128i u = _mm_shuffle_epi8(simd::load<a>(pb + 2 * i), even);
                const __m128i v = _mm_shuffle_epi8(simd::load<a>(pr + 2 * i), even);
                // Shifting after the interleave handles Cb and Cr with one instruction.
                simd::store<b>(co + 2 * i, _mm_slli_epi16(_mm_unpacklo_epi16(u, v), shift));
            }
            for (; width - i >= 2; i += 2) {
                put16(lo + 2 * i, uint16_t(get16(py + 2 * i) << shift));
                put16(lo + 2 * i + 2, uint16_t(get16(py + 2 * i + 2) << shift));
                // Both chroma reads use pixel i; the samples of pixel i + 1 are skipped, as the
                // even shuffle does above.
                put16(co + 2 * i, uint16_t(get16(pb + 2 * i) << shift));
                put16(co + 2 * i + 2, uint16_t(get16(pr + 2 * i) << shift));
            }
        }
    });
}

}  // namespace

void i444_u10_to_p216(const uint8_t* y, int32_t ys, const uint8_t* cb, int32_t cbs, const uint8_t* cr, int32_t crs,
                      uint8_t* l, int32_t ls, uint8_t* c, int32_t cs, int32_t width, int32_t height)
{
    // Ten bits need six more to fill the word: 512 becomes 32768 and 1023 becomes 65472.
    i444_to_p216<6>(y, ys, cb, cbs, cr, crs, l, ls, c, cs, width, height);
}

void i444_u12_to_p216(const uint8_t* y, int32_t ys, const uint8_t* cb, int32_t cbs, const uint8_t* cr, int32_t crs,
                      uint8_t* l, int32_t ls, uint8_t* c, int32_t cs, int32_t width, int32_t height)
{
    // Twelve bits need four: 2048 becomes 32768 and 4095 becomes 65520.
    i444_to_p216<4>(y, ys, cb, cbs, cr, crs, l, ls, c, cs, width, height);
}

}  // namespace fxlib
