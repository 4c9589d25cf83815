#pragma once
// The 16- and 8-pixel group steps of the YCbCr to RGB rule in 16-bit lanes,
// and the single-pair step, for units built for SSE4.1 (and, VEX-encoded, for
// the AVX2 unit's remainder). Internal linkage throughout: see rgb_rule.h.
//
// A group forms the chroma terms of its pixel pairs with one
// unsigned-by-signed byte multiply-add per channel and adds 74 x Y - 1192 per
// pixel. Every lane stays within 16 bits except the blue sum, which exceeds
// 32767 for high Y and Cb; a saturating add keeps its clamped value 255. The
// result equals the rule for every input (checked exhaustively in the tests).
#include "codec/fxlib/yuv_to_rgb/rgb_rows.h"

#include <immintrin.h>

#include <cstring>

namespace fxlib {
namespace {
namespace rgb_sse41 {

using detail::alpha_source;
using detail::chroma_layout;
using detail::row_set;

inline __m128i load_32(const uint8_t* p)
{
    int32_t v;
    std::memcpy(&v, p, 4);
    return _mm_cvtsi32_si128(v);
}

inline __m128i load_64(const uint8_t* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); }

inline __m128i load_128(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

template <bool Aligned>
inline void store_16(uint8_t* p, __m128i v)
{
    if constexpr (Aligned) _mm_store_si128(reinterpret_cast<__m128i*>(p), v);
    else _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}

// One luma row of a row set with its chroma row, the unit every step works
// on. A row set of two rows is converted as two rows in turn, each from its
// first pixel to its last with the chroma terms formed again: writing both
// rows side by side in one pass (two output streams, 7680 bytes apart at full
// HD) took up to 1.5 times as long, and varied far more, than two passes with
// one stream each, although it forms the chroma terms once.
struct one_row {
    const uint8_t* y;
    const uint8_t* a;
    uint8_t* d;
    const uint8_t* c0;
    const uint8_t* c1;
    int64_t pairs;
};

inline one_row row_of(const row_set& r, int row)
{
    return {r.y[row], r.a[row], r.d[row], r.c0, r.c1, r.pairs};
}

// Chroma pairs k .. k + 3 as the bytes Cb, Cr, Cb, Cr ... in the low half.
template <chroma_layout C>
inline __m128i load_pairs4(const one_row& r, int64_t k)
{
    if constexpr (C == chroma_layout::planar) return _mm_unpacklo_epi8(load_32(r.c0 + k), load_32(r.c1 + k));
    else return load_64(r.c0 + 2 * k);
}

// Chroma pairs k .. k + 7 as the bytes Cb, Cr, Cb, Cr ...
template <chroma_layout C>
inline __m128i load_pairs8(const one_row& r, int64_t k)
{
    if constexpr (C == chroma_layout::planar) return _mm_unpacklo_epi8(load_64(r.c0 + k), load_64(r.c1 + k));
    else return load_128(r.c0 + 2 * k);
}

// The chroma terms of 8 pixels: y + r, y - g and y + b (saturating) are the
// three sums before the division by 64.
struct chroma_terms {
    __m128i r, g, b;
};

template <rgb_matrix M>
inline chroma_terms terms_of(__m128i cbcr /* per pixel: Cb, Cr bytes, 128 biased */)
{
    constexpr rgb_coefficients k = coefficients_of(M);
    const __m128i c = _mm_xor_si128(cbcr, _mm_set1_epi8(char(0x80)));  // Cb - 128, Cr - 128 as signed bytes
    chroma_terms t;
    t.r = _mm_maddubs_epi16(_mm_set1_epi16(int16_t(k.r_from_cr << 8)), c);
    t.g = _mm_maddubs_epi16(_mm_set1_epi16(int16_t(k.g_from_cb | k.g_from_cr << 8)), c);
    t.b = _mm_maddubs_epi16(_mm_set1_epi16(int16_t(k.b_from_cb)), c);
    return t;
}

// Each of four pairs' chroma repeated for its two pixels.
inline __m128i spread_pairs4(__m128i pairs)
{
    return _mm_shuffle_epi8(pairs, _mm_setr_epi8(0, 1, 0, 1, 2, 3, 2, 3, 4, 5, 4, 5, 6, 7, 6, 7));
}

// The same for pairs 4 .. 7 of eight.
inline __m128i spread_upper_pairs4(__m128i pairs)
{
    return _mm_shuffle_epi8(pairs, _mm_setr_epi8(8, 9, 8, 9, 10, 11, 10, 11, 12, 13, 12, 13, 14, 15, 14, 15));
}

// floor(x / 64), an arithmetic shift. (The high half of x x 1024 is the same
// value on the multiply units, but the 16-pixel step already keeps them busy
// with its multiply-adds, and the shift ran faster.)
inline __m128i floor_div64(__m128i x) { return _mm_srai_epi16(x, 6); }

// 8 pixels of one row: luma and alpha as 16-bit lanes, 32 bytes out.
template <rgb_order O, bool AlignedStore>
inline void emit8(__m128i luma16, __m128i alpha16, const chroma_terms& t, uint8_t* out)
{
    // 74 x Y as a byte multiply-add of (Y, 0) with (74, 0): one multiply,
    // where a constant 16-bit product would be rewritten into shifts and adds.
    const __m128i y = _mm_sub_epi16(_mm_maddubs_epi16(luma16, _mm_set1_epi16(rgb_luma_scale)),
                                    _mm_set1_epi16(rgb_luma_offset));
    const __m128i r = floor_div64(_mm_add_epi16(y, t.r));
    const __m128i g = floor_div64(_mm_sub_epi16(y, t.g));
    const __m128i b = floor_div64(_mm_adds_epi16(y, t.b));
    // Unsigned saturation is the clamp to 0..255.
    const __m128i first_third = O == rgb_order::bgra ? _mm_packus_epi16(b, r) : _mm_packus_epi16(r, b);
    const __m128i green_alpha = _mm_packus_epi16(g, alpha16);
    const __m128i fg = _mm_unpacklo_epi8(first_third, green_alpha);  // first, G per pixel
    const __m128i ta = _mm_unpackhi_epi8(first_third, green_alpha);  // third, A per pixel
    store_16<AlignedStore>(out, _mm_unpacklo_epi16(fg, ta));
    store_16<AlignedStore>(out + 16, _mm_unpackhi_epi16(fg, ta));
}

template <alpha_source A>
inline __m128i alpha8(const one_row& r, int64_t k)
{
    if constexpr (A == alpha_source::plane) return _mm_cvtepu8_epi16(load_64(r.a + 2 * k));
    else return _mm_set1_epi16(255);
}

// Pairs k .. k + 3 of the row.
template <chroma_layout C, rgb_matrix M, rgb_order O, alpha_source A, bool AlignedStore>
inline void group4(const one_row& r, int64_t k)
{
    const chroma_terms t = terms_of<M>(spread_pairs4(load_pairs4<C>(r, k)));
    emit8<O, AlignedStore>(_mm_cvtepu8_epi16(load_64(r.y + 2 * k)), alpha8<A>(r, k), t, r.d + 8 * k);
}

// Pairs k .. k + 7 of the row: one load each of luma, chroma (and alpha)
// serves 16 pixels, and the chroma terms are formed once per pair, then
// repeated for its two pixels (three multiply-adds where the spread bytes
// would need six): the baseline is bound by its instruction count.
template <chroma_layout C, rgb_matrix M, rgb_order O, alpha_source A, bool AlignedStore>
inline void group8(const one_row& r, int64_t k)
{
    const __m128i pairs = load_pairs8<C>(r, k);
    const __m128i luma = load_128(r.y + 2 * k);
    const __m128i zero = _mm_setzero_si128();
    __m128i alpha_low = _mm_set1_epi16(255), alpha_high = alpha_low;
    if constexpr (A == alpha_source::plane) {
        const __m128i alpha = load_128(r.a + 2 * k);
        alpha_low = _mm_unpacklo_epi8(alpha, zero);
        alpha_high = _mm_unpackhi_epi8(alpha, zero);
    }
    const chroma_terms t = terms_of<M>(pairs);
    const chroma_terms low{_mm_unpacklo_epi16(t.r, t.r), _mm_unpacklo_epi16(t.g, t.g), _mm_unpacklo_epi16(t.b, t.b)};
    const chroma_terms high{_mm_unpackhi_epi16(t.r, t.r), _mm_unpackhi_epi16(t.g, t.g), _mm_unpackhi_epi16(t.b, t.b)};
    emit8<O, AlignedStore>(_mm_unpacklo_epi8(luma, zero), alpha_low, low, r.d + 8 * k);
    emit8<O, AlignedStore>(_mm_unpackhi_epi8(luma, zero), alpha_high, high, r.d + 8 * k + 32);
}

// One pair of the row, with the rule itself.
template <chroma_layout C, rgb_matrix M, rgb_order O, alpha_source A>
inline void single_pair(const one_row& r, int64_t k)
{
    const int32_t cb = C == chroma_layout::planar ? r.c0[k] : r.c0[2 * k];
    const int32_t cr = C == chroma_layout::planar ? r.c1[k] : r.c0[2 * k + 1];
    for (int px = 0; px < 2; ++px) {
        const int64_t x = 2 * k + px;
        const uint8_t alpha = A == alpha_source::plane ? r.a[x] : uint8_t(255);
        ycbcr_to_rgb_pixel<M, O>(r.d + 4 * x, r.y[x], cb, cr, alpha);
    }
}

// The row is passed by value: its pointers then live in registers, where a
// reference would let every store seem to change them.
template <chroma_layout C, rgb_matrix M, rgb_order O, alpha_source A, bool AlignedStore>
inline void convert_row(const one_row r)
{
    int64_t k = 0;
    for (; k + 8 <= r.pairs; k += 8) group8<C, M, O, A, AlignedStore>(r, k);
    if (k + 4 <= r.pairs) {
        group4<C, M, O, A, AlignedStore>(r, k);
        k += 4;
    }
    for (; k < r.pairs; ++k) single_pair<C, M, O, A>(r, k);
}

template <chroma_layout C, rgb_matrix M, rgb_order O, alpha_source A, bool AlignedStore>
void convert_rows(const row_set& r)
{
    for (int row = 0; row < r.rows; ++row) convert_row<C, M, O, A, AlignedStore>(row_of(r, row));
}

}  // namespace rgb_sse41
}  // namespace
}  // namespace fxlib
