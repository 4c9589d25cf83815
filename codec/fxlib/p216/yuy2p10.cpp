/*
 * Converts between P216, grey, UYVY and the 40-byte groups, and blends PA16 over black into P216
 * or into groups. The packing routines share pack_row, which gives whole groups of 16 pixels to
 * pack_group and the remaining pairs to pack_pair, so those two must agree on the place of each
 * bit. The unpacking routines walk the same 40-byte steps themselves. In the blends, exact8 gives
 * chroma the same result as the scalar exact_blend, whereas luma8 uses a slightly different
 * formula from the one used for the tail.
 */
#include "codec/fxlib/p216/yuy2p10.h"

#include "codec/fxlib/frame/alignment.h"
#include "codec/fxlib/frame/empty_picture.h"
#include "codec/fxlib/frame/scalar_access.h"
#include "codec/fxlib/frame/vector_access.h"

#include <smmintrin.h>

#include <cstring>

namespace fxlib {

namespace {

// The group packer: 16 luma words (two vectors) and 16 chroma words (Cb, Cr
// pairs) to the 40 bytes of a group.
template <bool aligned>
inline void pack_group(__m128i l0, __m128i l1, __m128i c0, __m128i c1, uint8_t* out)
{
    const __m128i high = _mm_set1_epi16(int16_t(0xFF00)), three = _mm_set1_epi16(3);
    // The multipliers stand in for per-word shifts. Four neighbouring luma words go to bits 0, 4,
    // 8 and 12 and their chroma words to bits 2, 6, 10 and 14, which together make the low bytes
    // of two pairs.
    const __m128i ml = _mm_setr_epi16(1, 16, 256, 4096, 1, 16, 256, 4096);
    const __m128i mc = _mm_setr_epi16(4, 64, 1024, 16384, 4, 64, 1024, 16384);
    // The luma byte lands in the low half of each word and the chroma byte in the high half, so
    // memory reads Y0, Cb, Y1, Cr.
    simd::store<aligned>(out, _mm_or_si128(_mm_srli_epi16(l0, 8), _mm_and_si128(c0, high)));
    // A group starts 40 bytes after the previous one: only every other group
    // starts on 16 bytes, so the second store and the low bytes go unaligned.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), _mm_or_si128(_mm_srli_epi16(l1, 8), _mm_and_si128(c1, high)));
    // Bits 6 and 7 of a word are the two lowest bits of its 10-bit value; the six bits below them
    // are dropped without rounding.
    auto fields = [&](__m128i v, __m128i m) { return _mm_mullo_epi16(_mm_and_si128(_mm_srli_epi16(v, 6), three), m); };
    const __m128i s0 = _mm_add_epi16(fields(l0, ml), fields(c0, mc));
    const __m128i s1 = _mm_add_epi16(fields(l1, ml), fields(c1, mc));
    // The fields of four neighbouring words do not overlap, so adding them acts as an OR and
    // carries nothing. Two rounds of pairwise adds reduce 16 words to four, the eight low bytes of
    // the group in pair order.
    const __m128i h = _mm_hadd_epi16(s0, s1);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 32), _mm_hadd_epi16(h, h));
}

// Pair k of a group from its four words.
inline void pack_pair(uint16_t y0, uint16_t cb, uint16_t y1, uint16_t cr, uint8_t* group, int k)
{
    group[4 * k] = uint8_t(y0 >> 8);
    group[4 * k + 1] = uint8_t(cb >> 8);
    group[4 * k + 2] = uint8_t(y1 >> 8);
    group[4 * k + 3] = uint8_t(cr >> 8);
    // Each field sits in bits 6-7 of its word and moves down by 6, 4, 2 or 0 places: cb 0x8040
    // gives 0x04 and cr 0x80C0 gives 0xC0. This must match the multipliers in pack_group.
    group[32 + k] = uint8_t(((y0 >> 6) & 3) | ((cb >> 4) & 0x0C) | ((y1 >> 2) & 0x30) | (cr & 0xC0));
}

// Words of a row in groups: whole groups through `group(g, out)`, the pairs
// of the partial group through `pair(i, group_out, k)`.
template <class Group, class Pair>
inline void pack_row(uint8_t* out, int32_t width, Group&& group, Pair&& pair)
{
    // At width 20 one group is packed, then pixels 16 to 19 become pairs 0 and 1 of the group at
    // byte 40, which fills bytes 40 to 47 and 72 to 73.
    int32_t i = 0;
    for (; width - i >= 16; i += 16) group(i, out + i / 16 * 40);
    uint8_t* partial = out + i / 16 * 40;
    for (int k = 0; width - i >= 2; i += 2, ++k) pair(i, partial, k);
}

// Blends v towards m with weight a + 1, so a = 65535 returns v exactly. The product needs 64 bits:
// for luma it can reach 61439 * 65536, beyond a signed 32-bit int. The right shift floors, so a
// negative difference rounds away from m.
inline uint16_t exact_blend(int v, int a, int m) { return uint16_t(m + ((int64_t(v - m) * (a + 1)) >> 16)); }

// The chroma words (and the exact form) for 8 words of v against 8 alpha
// words, 32-bit products.
inline __m128i exact8(__m128i v, __m128i a, __m128i m)
{
    const __m128i one = _mm_set1_epi32(1);
    // This fits only because m is 32768 at both calls, which keeps v - m within -32768 to 32767.
    // With the luma black of 4096 the difference could reach 61439 and would wrap.
    const __m128i d = _mm_sub_epi16(v, m);  // v - m as a signed 16-bit value
    auto half = [&](__m128i dv, __m128i av) {
        // Alpha is widened before the 1 is added, since 65535 + 1 would wrap to 0 in 16 bits. The
        // largest magnitude, -32768 * 65536, is exactly the lowest 32-bit value, so the product
        // does not overflow.
        return _mm_srai_epi32(_mm_mullo_epi32(dv, _mm_add_epi32(av, one)), 16);
    };
    const __m128i lo = half(_mm_cvtepi16_epi32(d), _mm_cvtepu16_epi32(a));
    const __m128i hi = half(_mm_cvtepi16_epi32(_mm_srli_si128(d, 8)), _mm_cvtepu16_epi32(_mm_srli_si128(a, 8)));
    // Both halves are already within the signed 16-bit range, so the pack does not saturate;
    // adding m wraps the sum back to an unsigned word.
    return _mm_add_epi16(_mm_packs_epi32(lo, hi), m);
}

// The vector luma form.
inline __m128i luma8(__m128i y, __m128i a)
{
    // The saturating subtraction turns luma below black into black. The high half of the product
    // weighs by A, not A + 1, so an opaque pixel above black comes out one step lower than from
    // exact_blend: 0x1001 becomes 0x1000.
    const __m128i black = _mm_set1_epi16(4096);
    return _mm_add_epi16(_mm_mulhi_epu16(_mm_subs_epu16(y, black), a), black);
}

// Alphas of pixels 0, 2, 4, 6 repeated for their chroma pairs.
inline __m128i pair_alpha(__m128i a)
{
    return _mm_shuffle_epi8(a, _mm_setr_epi8(0, 1, 0, 1, 4, 5, 4, 5, 8, 9, 8, 9, 12, 13, 12, 13));
}

}  // namespace

void p216_to_yuy2p10(const uint8_t* l, int32_t ls, const uint8_t* c, int32_t cs, uint8_t* d, int32_t ds, int32_t width,
                     int32_t height)
{
    if (detail::is_empty_picture(width, height)) return;
    simd::with_variant(is_aligned16_2planes(l, ls, c, cs), is_aligned16(d, ds), [&]<bool sa, bool da>() {
        for (int32_t r = 0; r < height; ++r) {
            const uint8_t* pl = simd::row(l, ls, r);
            const uint8_t* pc = simd::row(c, cs, r);
            pack_row(
                simd::row(d, ds, r), width,
                [&](int32_t i, uint8_t* out) {
                    // Every other group of an aligned row starts on 16 bytes.
                    const __m128i l0 = simd::load<sa>(pl + 2 * i), l1 = simd::load<sa>(pl + 2 * i + 16);
                    const __m128i c0 = simd::load<sa>(pc + 2 * i), c1 = simd::load<sa>(pc + 2 * i + 16);
                    if (da && (i / 16) % 2 == 0) pack_group<true>(l0, l1, c0, c1, out);
                    else pack_group<false>(l0, l1, c0, c1, out);
                },
                [&](int32_t i, uint8_t* group, int k) {
                    // i is even here, so chroma word i is the Cb and word i + 1 the Cr shared by
                    // luma words i and i + 1.
                    pack_pair(get16(pl + 2 * i), get16(pc + 2 * i), get16(pl + 2 * i + 2), get16(pc + 2 * i + 2), group, k);
                });
        }
    });
}

void yuy2p10_to_p216(const uint8_t* s, int32_t ss, uint8_t* l, int32_t ls, uint8_t* c, int32_t cs, int32_t width,
                     int32_t height)
{
    if (detail::is_empty_picture(width, height)) return;
    simd::with_variant(is_aligned16(s, ss), is_aligned16_2planes(l, ls, c, cs), [&]<bool sa, bool da>() {
        const __m128i high = _mm_set1_epi16(int16_t(0xFF00));
        // Each low byte is copied into the two words of its pair, with -1 clearing the upper
        // halves. spread0 serves the first 16 high bytes (pairs 0 to 3) and spread1 the next 16
        // (pairs 4 to 7).
        const __m128i spread0 = _mm_setr_epi8(0, -1, 0, -1, 1, -1, 1, -1, 2, -1, 2, -1, 3, -1, 3, -1);
        const __m128i spread1 = _mm_setr_epi8(4, -1, 4, -1, 5, -1, 5, -1, 6, -1, 6, -1, 7, -1, 7, -1);
        const __m128i mask_l = _mm_setr_epi16(0x03, 0x30, 0x03, 0x30, 0x03, 0x30, 0x03, 0x30);
        // With the masks, these bring each field to bits 6-7: for a low byte of 0x13 the first
        // luma gets 3 * 64 = 0xC0 and the second 0x10 * 4 = 0x40.
        const __m128i mul_l = _mm_setr_epi16(64, 4, 64, 4, 64, 4, 64, 4);
        const __m128i mask_c = _mm_setr_epi16(0x0C, 0xC0, 0x0C, 0xC0, 0x0C, 0xC0, 0x0C, 0xC0);
        const __m128i mul_c = _mm_setr_epi16(16, 1, 16, 1, 16, 1, 16, 1);
        for (int32_t r = 0; r < height; ++r) {
            const uint8_t* p = simd::row(s, ss, r);
            uint8_t* pl = simd::row(l, ls, r);
            uint8_t* pc = simd::row(c, cs, r);
            int32_t i = 0;
            for (; width - i >= 16; i += 16) {
                const uint8_t* g = p + i / 16 * 40;
                const __m128i w[2] = {(sa && (i / 16) % 2 == 0) ? simd::load<true>(g) : simd::load<false>(g),
                                      _mm_loadu_si128(reinterpret_cast<const __m128i*>(g + 16))};
                const __m128i low = simd::load8(g + 32);
                const __m128i lb[2] = {_mm_shuffle_epi8(low, spread0), _mm_shuffle_epi8(low, spread1)};
                for (int k = 0; k < 2; ++k) {
                    // The shift pushes the chroma byte out and lifts luma into the high byte;
                    // chroma is already there and needs only the mask.
                    const __m128i y = _mm_or_si128(_mm_slli_epi16(w[k], 8),
                                                   _mm_mullo_epi16(_mm_and_si128(lb[k], mask_l), mul_l));
                    const __m128i ch = _mm_or_si128(_mm_and_si128(w[k], high),
                                                    _mm_mullo_epi16(_mm_and_si128(lb[k], mask_c), mul_c));
                    simd::store<da>(pl + 2 * i + 16 * k, y);
                    simd::store<da>(pc + 2 * i + 16 * k, ch);
                }
            }
            // The low byte of pair k stays at 32 + k even when the group is partial, so a row
            // ending in p pairs is read up to byte 32 + p - 1 of its last group.
            const uint8_t* g = p + i / 16 * 40;
            for (int k = 0; width - i >= 2; i += 2, ++k) {
                const int low = g[32 + k];
                put16(pl + 2 * i, uint16_t(g[4 * k] << 8 | (low & 0x03) << 6));
                put16(pc + 2 * i, uint16_t(g[4 * k + 1] << 8 | (low & 0x0C) << 4));
                put16(pl + 2 * i + 2, uint16_t(g[4 * k + 2] << 8 | (low & 0x30) << 2));
                put16(pc + 2 * i + 2, uint16_t(g[4 * k + 3] << 8 | (low & 0xC0)));
            }
        }
    });
}

void yuy2p10_to_uyvy(const uint8_t* s, int32_t ss, uint8_t* d, int32_t ds, int32_t width, int32_t height)
{
    if (detail::is_empty_picture(width, height)) return;
    simd::with_variant(is_aligned16(s, ss), is_aligned16(d, ds), [&]<bool sa, bool da>() {
        // Swapping the bytes of each word turns Y0, Cb, Y1, Cr into Cb, Y0, Cr, Y1. The low bytes
        // at 32 to 39 are not read, so values are cut to 8 bits, not rounded.
        const __m128i swap = _mm_setr_epi8(1, 0, 3, 2, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12, 15, 14);
        for (int32_t r = 0; r < height; ++r) {
            const uint8_t* p = simd::row(s, ss, r);
            uint8_t* o = simd::row(d, ds, r);
            int32_t i = 0;
            for (; width - i >= 16; i += 16) {
                const uint8_t* g = p + i / 16 * 40;
                const __m128i a = (sa && (i / 16) % 2 == 0) ? simd::load<true>(g) : simd::load<false>(g);
                simd::store<da>(o + 2 * i, _mm_shuffle_epi8(a, swap));
                simd::store<da>(o + 2 * i + 16,
                                _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(g + 16)), swap));
            }
            const uint8_t* g = p + i / 16 * 40;
            for (int k = 0; width - i >= 2; i += 2, ++k) {
                o[2 * i] = g[4 * k + 1];
                o[2 * i + 1] = g[4 * k];
                o[2 * i + 2] = g[4 * k + 3];
                o[2 * i + 3] = g[4 * k + 2];
            }
        }
    });
}

void gray16_to_yuy2p10(const uint8_t* s, int32_t ss, uint8_t* d, int32_t ds, int32_t width, int32_t height)
{
    if (detail::is_empty_picture(width, height)) return;
    simd::with_variant(is_aligned16(s, ss), is_aligned16(d, ds), [&]<bool sa, bool da>() {
        // The low field of 0x8000 is 0, so the low bytes carry luma bits only and cannot exceed
        // 0x33.
        const __m128i neutral = _mm_set1_epi16(int16_t(0x8000));
        for (int32_t r = 0; r < height; ++r) {
            const uint8_t* p = simd::row(s, ss, r);
            pack_row(
                simd::row(d, ds, r), width,
                [&](int32_t i, uint8_t* out) {
                    const __m128i l0 = simd::load<sa>(p + 2 * i), l1 = simd::load<sa>(p + 2 * i + 16);
                    if (da && (i / 16) % 2 == 0) pack_group<true>(l0, l1, neutral, neutral, out);
                    else pack_group<false>(l0, l1, neutral, neutral, out);
                },
                [&](int32_t i, uint8_t* group, int k) {
                    pack_pair(get16(p + 2 * i), 0x8000, get16(p + 2 * i + 2), 0x8000, group, k);
                });
        }
    });
}

void fill_yuy2p10_black(uint8_t* d, int32_t stride, int32_t width, int32_t height)
{
    if (detail::is_empty_picture(width, height)) return;
    // These are the 10-bit values 64 and 512 shifted up by 6. Their low fields are 0, so a whole
    // group is 10 80 repeated 16 times, then eight zero bytes.
    const __m128i luma = _mm_set1_epi16(0x1000), chroma = _mm_set1_epi16(int16_t(0x8000));
    for (int32_t r = 0; r < height; ++r)
        pack_row(
            simd::row(d, stride, r), width, [&](int32_t, uint8_t* out) { pack_group<false>(luma, luma, chroma, chroma, out); },
            [&](int32_t, uint8_t* group, int k) { pack_pair(0x1000, 0x8000, 0x1000, 0x8000, group, k); });
}

void pa16_to_p216_over_black(const uint8_t* l, int32_t ls, const uint8_t* c, int32_t cs, const uint8_t* a, int32_t as,
                             uint8_t* dl, int32_t dls, uint8_t* dc, int32_t dcs, int32_t width, int32_t height)
{
    if (detail::is_empty_picture(width, height)) return;
    const bool sa = is_aligned16_3planes(l, ls, c, cs, a, as);
    simd::with_variant(sa, is_aligned16_2planes(dl, dls, dc, dcs), [&]<bool sal, bool da>() {
        const __m128i neutral = _mm_set1_epi16(int16_t(0x8000));
        for (int32_t r = 0; r < height; ++r) {
            const uint8_t* pl = simd::row(l, ls, r);
            const uint8_t* pc = simd::row(c, cs, r);
            const uint8_t* pa = simd::row(a, as, r);
            uint8_t* ol = simd::row(dl, dls, r);
            uint8_t* oc = simd::row(dc, dcs, r);
            int32_t i = 0;
            // Where a pixel falls decides its luma formula: at width 10, pixels 0 to 7 go through
            // luma8 and pixels 8 and 9 through exact_blend.
            for (; width - i >= 8; i += 8) {
                const __m128i al = simd::load<sal>(pa + 2 * i);
                simd::store<da>(ol + 2 * i, luma8(simd::load<sal>(pl + 2 * i), al));
                simd::store<da>(oc + 2 * i, exact8(simd::load<sal>(pc + 2 * i), pair_alpha(al), neutral));
            }
            for (; width - i >= 2; i += 2) {
                // The first pixel's alpha weighs its own luma and both chroma words; the second
                // pixel's alpha touches only its own luma.
                const int a0 = get16(pa + 2 * i);
                put16(ol + 2 * i, exact_blend(get16(pl + 2 * i), a0, 4096));
                put16(ol + 2 * i + 2, exact_blend(get16(pl + 2 * i + 2), get16(pa + 2 * i + 2), 4096));
                put16(oc + 2 * i, exact_blend(get16(pc + 2 * i), a0, 32768));
                put16(oc + 2 * i + 2, exact_blend(get16(pc + 2 * i + 2), a0, 32768));
            }
        }
    });
}

void pa16_to_yuy2p10_over_black(const uint8_t* l, int32_t ls, const uint8_t* c, int32_t cs, const uint8_t* a,
                                int32_t as, uint8_t* d, int32_t ds, int32_t width, int32_t height)
{
    if (detail::is_empty_picture(width, height)) return;
    const bool sa = is_aligned16_3planes(l, ls, c, cs, a, as);
    simd::with_variant(sa, is_aligned16(d, ds), [&]<bool sal, bool da>() {
        const __m128i neutral = _mm_set1_epi16(int16_t(0x8000));
        for (int32_t r = 0; r < height; ++r) {
            const uint8_t* pl = simd::row(l, ls, r);
            const uint8_t* pc = simd::row(c, cs, r);
            const uint8_t* pa = simd::row(a, as, r);
            pack_row(
                simd::row(d, ds, r), width,
                [&](int32_t i, uint8_t* out) {
                    __m128i y[2], ch[2];
                    // The blend runs at 16 bits and the packer then cuts to 10, so the one-step
                    // loss in luma8 can show: opaque 0xEB00 becomes 0xEAFF and packs as 939, where
                    // the pair path below packs 940.
                    for (int k = 0; k < 2; ++k) {
                        const __m128i al = simd::load<sal>(pa + 2 * i + 16 * k);
                        y[k] = luma8(simd::load<sal>(pl + 2 * i + 16 * k), al);
                        ch[k] = exact8(simd::load<sal>(pc + 2 * i + 16 * k), pair_alpha(al), neutral);
                    }
                    if (da && (i / 16) % 2 == 0) pack_group<true>(y[0], y[1], ch[0], ch[1], out);
                    else pack_group<false>(y[0], y[1], ch[0], ch[1], out);
                },
                [&](int32_t i, uint8_t* group, int k) {
                    // These pairs start after the last whole group of 16, so at width 24 pixels 16
                    // to 23 take the exact luma form here, while pa16_to_p216_over_black still
                    // handles them as a vector block.
                    const int a0 = get16(pa + 2 * i);
                    pack_pair(exact_blend(get16(pl + 2 * i), a0, 4096), exact_blend(get16(pc + 2 * i), a0, 32768),
                              exact_blend(get16(pl + 2 * i + 2), get16(pa + 2 * i + 2), 4096),
                              exact_blend(get16(pc + 2 * i + 2), a0, 32768), group, k);
                });
        }
    });
}

}  // namespace fxlib
