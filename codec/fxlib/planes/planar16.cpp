/*
 * Interleaves two planes of 16-bit words into pairs, and packs three such planes into 10-bit
 * fields of 32-bit words or unpacks them again. Packing drops the low six bits of a sample and
 * unpacking returns them as zero, so 0xFFFF comes back as 0xFFC0. Alignment is judged once per
 * picture and handed to the row loops as template flags; pixels left after the eight-pixel steps
 * go through scalar code that yields the same bits.
 */
#include "codec/fxlib/planes/planar16.h"

#include "codec/fxlib/frame/alignment.h"
#include "codec/fxlib/frame/empty_picture.h"
#include "codec/fxlib/frame/scalar_access.h"
#include "codec/fxlib/frame/vector_access.h"
#include "codec/fxlib/planes/plane_copy.h"

#include <smmintrin.h>

#include <cstring>

namespace fxlib {

namespace {

// Keeps the top ten bits of a sample, so 0x8000 becomes 512 in its field. No shifted value exceeds
// 1023, so the fields at bits 0, 10 and 20 cannot run into one another.
inline uint32_t pack_pixel(uint16_t a, uint16_t b, uint16_t c)
{
    return uint32_t(a >> 6) | uint32_t(b >> 6) << 10 | uint32_t(c >> 6) << 20;
}

// n counts samples per plane, so the output takes 4 * n bytes. The sources are loaded unaligned;
// da concerns the destination alone.
template <bool da>
void interleave_run(const uint8_t* p0, const uint8_t* p2, uint8_t* d, int64_t n)
{
    int64_t i = 0;
    for (; n - i >= 8; i += 8) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p0 + 2 * i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p2 + 2 * i));
        // The low unpack pairs samples 0 to 3 and the high one 4 to 7, so the two stores in this
        // order keep the pixels in sequence.
        simd::store<da>(d + 4 * i, _mm_unpacklo_epi16(a, b));
        simd::store<da>(d + 4 * i + 16, _mm_unpackhi_epi16(a, b));
    }
    for (; i < n; ++i) {
        std::memcpy(d + 4 * i, p0 + 2 * i, 2);
        std::memcpy(d + 4 * i + 2, p2 + 2 * i, 2);
    }
}

}  // namespace

void planar16_to_semiplanar16(const uint8_t* p0, int32_t s0, const uint8_t* p1, int32_t s1, const uint8_t* p2,
                              int32_t s2, uint8_t* pairs, int32_t ps, uint8_t* copy, int32_t cs, int32_t width,
                              int32_t height)
{
    if (detail::is_empty_picture(width, height)) return;
    copy_plane_u16(p1, s1, copy, cs, width, height);
    // Strides are compared in 64 bits because width * 4 may not fit in 32. With one row they do
    // not matter, as no second row is reached.
    const bool one_run = height == 1 || (s0 == int64_t(width) * 2 && s2 == int64_t(width) * 2 &&
                                         ps == int64_t(width) * 4);
    simd::with_variant(is_aligned16_2planes(p0, s0, p2, s2), is_aligned16(pairs, ps), [&]<bool sa, bool da>() {
        (void)sa;
        if (one_run) return interleave_run<da>(p0, p2, pairs, int64_t(width) * height);
        for (int32_t r = 0; r < height; ++r)
            interleave_run<da>(simd::row(p0, s0, r), simd::row(p2, s2, r), simd::row(pairs, ps, r), width);
    });
}

void planar16_to_packed10x3(const uint8_t* p0, int32_t s0, const uint8_t* p1, int32_t s1, const uint8_t* p2,
                            int32_t s2, uint8_t* d, int32_t ds, int32_t width, int32_t height)
{
    if (detail::is_empty_picture(width, height)) return;
    const bool sa = is_aligned16_3planes(p0, s0, p1, s1, p2, s2);
    simd::with_variant(sa, is_aligned16(d, ds), [&]<bool a, bool b>() {
        const __m128i top = _mm_set1_epi16(int16_t(0xFFC0));
        for (int32_t r = 0; r < height; ++r) {
            const uint8_t* q0 = simd::row(p0, s0, r);
            const uint8_t* q1 = simd::row(p1, s1, r);
            const uint8_t* q2 = simd::row(p2, s2, r);
            uint8_t* o = simd::row(d, ds, r);
            int32_t i = 0;
            for (; width - i >= 8; i += 8) {
                // The low six bits must go before the shifts: y moves left by 4, so its bits 0 to
                // 5 would otherwise land in bits 4 to 9, on top of the first component, and those
                // of z in bits 14 to 19, on the second.
                const __m128i x = _mm_and_si128(simd::load<a>(q0 + 2 * i), top);
                const __m128i y = _mm_and_si128(simd::load<a>(q1 + 2 * i), top);
                const __m128i z = _mm_and_si128(simd::load<a>(q2 + 2 * i), top);
                auto half = [](__m128i u, __m128i v, __m128i w) {
                    return _mm_or_si128(_mm_or_si128(_mm_srli_epi32(_mm_cvtepu16_epi32(u), 6),
                                                     _mm_slli_epi32(_mm_cvtepu16_epi32(v), 4)),
                                        _mm_slli_epi32(_mm_cvtepu16_epi32(w), 14));
                };
                simd::store<b>(o + 4 * i, half(x, y, z));
                // The widening reads the low four words of a vector, so samples 4 to 7 are shifted
                // down by 8 bytes first.
                simd::store<b>(o + 4 * i + 16, half(_mm_srli_si128(x, 8), _mm_srli_si128(y, 8), _mm_srli_si128(z, 8)));
            }
            for (; width - i >= 2; i += 2)
                for (int k = 0; k < 2; ++k)
                    put32(o + 4 * (i + k),
                          pack_pixel(get16(q0 + 2 * (i + k)), get16(q1 + 2 * (i + k)), get16(q2 + 2 * (i + k))));
        }
    });
}

void packed10x3_to_planar16(const uint8_t* s, int32_t ss, uint8_t* p0, int32_t s0, uint8_t* p1, int32_t s1,
                            uint8_t* p2, int32_t s2, int32_t width, int32_t height)
{
    if (detail::is_empty_picture(width, height)) return;
    const bool da = is_aligned16_3planes(p0, s0, p1, s1, p2, s2);
    simd::with_variant(is_aligned16(s, ss), da, [&]<bool a, bool b>() {
        const __m128i m0 = _mm_set1_epi32(0x3FF), m1 = _mm_set1_epi32(0x3FF << 10), m2 = _mm_set1_epi32(0x3FF << 20);
        for (int32_t r = 0; r < height; ++r) {
            const uint8_t* q = simd::row(s, ss, r);
            uint8_t* o0 = simd::row(p0, s0, r);
            uint8_t* o1 = simd::row(p1, s1, r);
            uint8_t* o2 = simd::row(p2, s2, r);
            int32_t i = 0;
            for (; width - i >= 8; i += 8) {
                const __m128i lo = simd::load<a>(q + 4 * i), hi = simd::load<a>(q + 4 * i + 16);
                // Masking leaves one component per 32-bit lane, and the shift brings it to bits 6
                // to 15. The largest result is 0xFFC0, so the saturating pack passes it unchanged;
                // stray higher bits would make it clamp to 0xFFFF.
                simd::store<b>(o0 + 2 * i, _mm_packus_epi32(_mm_slli_epi32(_mm_and_si128(lo, m0), 6),
                                                            _mm_slli_epi32(_mm_and_si128(hi, m0), 6)));
                simd::store<b>(o1 + 2 * i, _mm_packus_epi32(_mm_srli_epi32(_mm_and_si128(lo, m1), 4),
                                                            _mm_srli_epi32(_mm_and_si128(hi, m1), 4)));
                simd::store<b>(o2 + 2 * i, _mm_packus_epi32(_mm_srli_epi32(_mm_and_si128(lo, m2), 14),
                                                            _mm_srli_epi32(_mm_and_si128(hi, m2), 14)));
            }
            for (; width - i >= 2; i += 2)
                for (int k = 0; k < 2; ++k) {
                    const uint32_t w = get32(q + 4 * (i + k));
                    // Component 0 needs no mask: after the shift the next field starts at bit 16
                    // and the cast cuts it off. The other two have a lower neighbour, whose bits
                    // arrive in 0 to 5 and are cleared with 0xFFC0.
                    put16(o0 + 2 * (i + k), uint16_t(w << 6));
                    put16(o1 + 2 * (i + k), uint16_t((w >> 4) & 0xFFC0));
                    put16(o2 + 2 * (i + k), uint16_t((w >> 14) & 0xFFC0));
                }
        }
    });
}

}  // namespace fxlib
