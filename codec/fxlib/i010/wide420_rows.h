#pragma once
// What the conversions of 4:2:0 pictures with 16-bit samples (I010 and P016)
// share: loads and stores, the loop that runs a writer over a row, the
// row-pair walk of a picture, and the writers of UYVY and of 32-bit RGB.
//
// A source "rows" view offers, for pixel x of its two luma rows j = 0, 1 and
// the chroma row between them:
//   luma(j, x), cb(k), cr(k)            8-bit samples for the pixel-pair steps
//   luma16<A>(j, x), chroma16<A>(x)     16 luma bytes; 8 Cb,Cr byte pairs
//   luma8w<A>(j, x), chroma8<A>(x)      8 luma words (0..255); 4 pairs in the low half
//   luma32(j, x), chroma32(x), luma16w(j, x)   the same, twice as wide (AVX2)
// A writer has `step` (pixels per 128-bit step), `unit` (pixels per scalar
// step) and the functions vec<SA, DA>, vec2 (AVX2, two steps) and scalar.
//
// Everything here has internal linkage on purpose: the header is compiled
// into baseline translation units and into AVX2 ones, and an inline function
// with external linkage could be merged by the linker into its AVX2 copy and
// then run on a processor without AVX2.
#include "codec/fxlib/i010/wide420_output.h"

#include <immintrin.h>

#include <cstdint>
#include <cstring>
#include <type_traits>

namespace fxlib {
namespace {

template <bool Aligned>
inline __m128i load128(const uint8_t* p)
{
    if constexpr (Aligned) return _mm_load_si128(reinterpret_cast<const __m128i*>(p));
    else return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

template <bool Aligned>
inline void store128(uint8_t* p, __m128i v)
{
    if constexpr (Aligned) _mm_store_si128(reinterpret_cast<__m128i*>(p), v);
    else _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}

inline __m128i load64(const uint8_t* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); }

// 16-bit little-endian word i of a row that may start at any byte.
inline uint16_t word_at(const uint8_t* row, int i)
{
    uint16_t v;
    std::memcpy(&v, row + 2 * int64_t(i), 2);
    return v;
}

inline void put_word(uint8_t* row, int i, uint16_t v) { std::memcpy(row + 2 * int64_t(i), &v, 2); }

inline uint8_t clamp_byte(int v) { return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v); }

inline uint8_t* row_of(uint8_t* p, int32_t stride, int r) { return p + int64_t(r) * stride; }
inline const uint8_t* row_of(const uint8_t* p, int32_t stride, int r) { return p + int64_t(r) * stride; }

#ifdef __AVX2__
// 256-bit accesses are always unaligned: a 16-byte aligned row is not
// necessarily 32-byte aligned, and unaligned VEX accesses cost nothing extra
// on aligned data.
inline __m256i load256(const uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
inline void store256(uint8_t* p, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }

// Packs 16 + 16 words to 32 bytes in their natural order (the 256-bit pack
// works per 128-bit lane).
inline __m256i pack_in_order(__m256i a, __m256i b)
{
    return _mm256_permute4x64_epi64(_mm256_packus_epi16(a, b), 0xD8);
}
#endif

// One row (or row pair) of `count` pixels: 128-bit steps over the largest
// multiple of the writer's step, then scalar units. The vector region is the
// same on every instruction set, so every path writes the same bytes even
// where a vector step and a scalar step treat a sample differently.
template <class W, bool SA, bool DA, class S, class D>
inline void run_sse(const S& s, const D& d, int count)
{
    const int vector_end = count / W::step * W::step;
    int x = 0;
    for (; x < vector_end; x += W::step) W::template vec<SA, DA>(s, d, x);
    for (; x + W::unit <= count; x += W::unit) W::scalar(s, d, x);
}

template <bool SA, bool DA>
struct sse_path {
    template <class W, class S, class D>
    static void run(const S& s, const D& d, int count)
    {
        run_sse<W, SA, DA>(s, d, count);
    }
};

#ifdef __AVX2__
template <class W, class S, class D>
inline void run_avx2(const S& s, const D& d, int count)
{
    const int vector_end = count / W::step * W::step;
    int x = 0;
    for (; x + 2 * W::step <= vector_end; x += 2 * W::step) W::vec2(s, d, x);
    for (; x < vector_end; x += W::step) W::template vec<false, false>(s, d, x);
    for (; x + W::unit <= count; x += W::unit) W::scalar(s, d, x);
}

struct avx2_path {
    template <class W, class S, class D>
    static void run(const S& s, const D& d, int count)
    {
        run_avx2<W>(s, d, count);
    }
};
#endif

// Calls f(std::bool_constant<source aligned>, std::bool_constant<destination aligned>).
template <class F>
inline void with_alignment(bool source_aligned, bool destination_aligned, F&& f)
{
    if (source_aligned) {
        if (destination_aligned) f(std::true_type{}, std::true_type{});
        else f(std::true_type{}, std::false_type{});
    } else {
        if (destination_aligned) f(std::false_type{}, std::true_type{});
        else f(std::false_type{}, std::false_type{});
    }
}

// Two destination rows of one packed plane.
struct row_pair_out {
    uint8_t* row[2];
};

// Walks a 4:2:0 picture in row pairs: luma rows 2i and 2i+1 with chroma row i
// into destination rows 2i and 2i+1. The walk counts rows, so an odd height
// ends like any other: its last row is converted on its own with the last
// chroma row (given as both rows of the pass, so it is written twice with the
// same bytes). A one-row picture has no chroma row and gets nothing.
template <class Picture, class Pass>
inline void for_each_row_pair(const Picture& src, uint8_t* dst, int32_t dst_stride, int height, Pass&& pass)
{
    const int pairs = height / 2;
    for (int i = 0; i < pairs; ++i)
        pass(src.rows(2 * i, 2 * i + 1, i),
             row_pair_out{{row_of(dst, dst_stride, 2 * i), row_of(dst, dst_stride, 2 * i + 1)}});
    if (height % 2 != 0 && pairs > 0) {
        uint8_t* last = row_of(dst, dst_stride, height - 1);
        pass(src.rows(height - 1, height - 1, pairs - 1), row_pair_out{{last, last}});
    }
}

// UYVY: per pixel pair Cb, Y, Cr, Y.
struct uyvy_writer {
    static constexpr int step = 16;
    static constexpr int unit = 2;

    template <bool SA, bool DA, class R>
    static void vec(const R& s, const row_pair_out& d, int x)
    {
        const __m128i c = s.template chroma16<SA>(x);
        for (int j = 0; j < 2; ++j) {
            const __m128i y = s.template luma16<SA>(j, x);
            store128<DA>(d.row[j] + 2 * x, _mm_unpacklo_epi8(c, y));
            store128<DA>(d.row[j] + 2 * x + 16, _mm_unpackhi_epi8(c, y));
        }
    }

#ifdef __AVX2__
    template <class R>
    static void vec2(const R& s, const row_pair_out& d, int x)
    {
        const __m256i c = s.chroma32(x);
        for (int j = 0; j < 2; ++j) {
            const __m256i y = s.luma32(j, x);
            const __m256i lo = _mm256_unpacklo_epi8(c, y);  // pixels 0-7 | 16-23
            const __m256i hi = _mm256_unpackhi_epi8(c, y);  // pixels 8-15 | 24-31
            store256(d.row[j] + 2 * x, _mm256_permute2x128_si256(lo, hi, 0x20));
            store256(d.row[j] + 2 * x + 32, _mm256_permute2x128_si256(lo, hi, 0x31));
        }
    }
#endif

    template <class R>
    static void scalar(const R& s, const row_pair_out& d, int x)
    {
        const uint8_t cb = s.cb(x / 2), cr = s.cr(x / 2);
        for (int j = 0; j < 2; ++j) {
            uint8_t* o = d.row[j] + 2 * x;
            o[0] = cb;
            o[1] = s.luma(j, x);
            o[2] = cr;
            o[3] = s.luma(j, x + 1);
        }
    }
};

// Video-range YCbCr to RGB in 6 fraction bits on 8-bit samples:
// y = 74 Y - 1192, R = (y + kR v) >> 6, G = (y - gU u - gV v) >> 6,
// B = (y + kB u) >> 6 with u = Cb - 128, v = Cr - 128, each clamped to 0..255.
struct bt2020 {
    static constexpr int kr = 107, gu = 12, gv = 42, kb = 137;
};
struct bt709 {
    static constexpr int kr = 115, gu = 14, gv = 34, kb = 135;
};
constexpr int luma_factor = 74;
constexpr int luma_offset = 1192;  // 74 x 16 + 8

// BGRA or RGBA with alpha 255. The chroma terms come from one multiply-add of
// unsigned coefficient bytes against the signed chroma bytes; every 16-bit sum
// fits except the blue one, which saturates, and the clamp to 255 makes the
// saturated sum give the exact result.
template <class M, bool Rgba>
struct rgb_writer {
    static constexpr int step = 8;
    static constexpr int unit = 2;

    template <bool DA>
    static void store_pixels(uint8_t* p, __m128i r, __m128i g, __m128i b)
    {
        const __m128i first_third = _mm_packus_epi16(Rgba ? r : b, Rgba ? b : r);
        const __m128i green_alpha = _mm_packus_epi16(g, _mm_set1_epi16(255));
        const __m128i fg = _mm_unpacklo_epi8(first_third, green_alpha);
        const __m128i ta = _mm_unpackhi_epi8(first_third, green_alpha);
        store128<DA>(p, _mm_unpacklo_epi16(fg, ta));
        store128<DA>(p + 16, _mm_unpackhi_epi16(fg, ta));
    }

    template <bool SA, bool DA, class R>
    static void vec(const R& s, const row_pair_out& d, int x)
    {
        const __m128i c = _mm_xor_si128(s.template chroma8<SA>(x), _mm_set1_epi8(char(0x80)));
        const __m128i cc = _mm_unpacklo_epi16(c, c);  // each Cb,Cr pair for both of its pixels
        const __m128i vr = _mm_maddubs_epi16(_mm_set1_epi16(int16_t(M::kr << 8)), cc);
        const __m128i vg = _mm_maddubs_epi16(_mm_set1_epi16(int16_t(M::gu | M::gv << 8)), cc);
        const __m128i vb = _mm_maddubs_epi16(_mm_set1_epi16(int16_t(M::kb)), cc);
        for (int j = 0; j < 2; ++j) {
            const __m128i y = _mm_sub_epi16(_mm_mullo_epi16(s.template luma8w<SA>(j, x), _mm_set1_epi16(luma_factor)),
                                            _mm_set1_epi16(luma_offset));
            store_pixels<DA>(d.row[j] + 4 * x, _mm_srai_epi16(_mm_adds_epi16(y, vr), 6),
                             _mm_srai_epi16(_mm_subs_epi16(y, vg), 6), _mm_srai_epi16(_mm_adds_epi16(y, vb), 6));
        }
    }

#ifdef __AVX2__
    static void store_pixels2(uint8_t* p, __m256i r, __m256i g, __m256i b)
    {
        const __m256i first_third = _mm256_packus_epi16(Rgba ? r : b, Rgba ? b : r);
        const __m256i green_alpha = _mm256_packus_epi16(g, _mm256_set1_epi16(255));
        const __m256i fg = _mm256_unpacklo_epi8(first_third, green_alpha);
        const __m256i ta = _mm256_unpackhi_epi8(first_third, green_alpha);
        const __m256i lo = _mm256_unpacklo_epi16(fg, ta);  // pixels 0-3 | 8-11
        const __m256i hi = _mm256_unpackhi_epi16(fg, ta);  // pixels 4-7 | 12-15
        store256(p, _mm256_permute2x128_si256(lo, hi, 0x20));
        store256(p + 32, _mm256_permute2x128_si256(lo, hi, 0x31));
    }

    template <class R>
    static void vec2(const R& s, const row_pair_out& d, int x)
    {
        const __m128i c = _mm_xor_si128(s.template chroma16<false>(x), _mm_set1_epi8(char(0x80)));
        __m256i cc = _mm256_cvtepu16_epi32(c);
        cc = _mm256_or_si256(cc, _mm256_slli_epi32(cc, 16));
        const __m256i vr = _mm256_maddubs_epi16(_mm256_set1_epi16(int16_t(M::kr << 8)), cc);
        const __m256i vg = _mm256_maddubs_epi16(_mm256_set1_epi16(int16_t(M::gu | M::gv << 8)), cc);
        const __m256i vb = _mm256_maddubs_epi16(_mm256_set1_epi16(int16_t(M::kb)), cc);
        for (int j = 0; j < 2; ++j) {
            const __m256i y = _mm256_sub_epi16(_mm256_mullo_epi16(s.luma16w(j, x), _mm256_set1_epi16(luma_factor)),
                                               _mm256_set1_epi16(luma_offset));
            store_pixels2(d.row[j] + 4 * x, _mm256_srai_epi16(_mm256_adds_epi16(y, vr), 6),
                          _mm256_srai_epi16(_mm256_subs_epi16(y, vg), 6),
                          _mm256_srai_epi16(_mm256_adds_epi16(y, vb), 6));
        }
    }
#endif

    template <class R>
    static void scalar(const R& s, const row_pair_out& d, int x)
    {
        const int u = s.cb(x / 2) - 128, v = s.cr(x / 2) - 128;
        const int cr = M::kr * v, cg = M::gu * u + M::gv * v, cb = M::kb * u;
        for (int j = 0; j < 2; ++j) {
            for (int p = 0; p < 2; ++p) {
                const int y = luma_factor * s.luma(j, x + p) - luma_offset;
                const uint8_t red = clamp_byte((y + cr) >> 6), green = clamp_byte((y - cg) >> 6),
                              blue = clamp_byte((y + cb) >> 6);
                uint8_t* o = d.row[j] + 4 * (x + p);
                o[0] = Rgba ? red : blue;
                o[1] = green;
                o[2] = Rgba ? blue : red;
                o[3] = 255;
            }
        }
    }
};

// The table of packed outputs: calls f.template operator()<Writer>() for the
// writer of `out`.
template <class F>
inline void with_packed_writer(packed_output out, F&& f)
{
    switch (out) {
    case packed_output::uyvy: f.template operator()<uyvy_writer>(); break;
    case packed_output::bgra_bt2020: f.template operator()<rgb_writer<bt2020, false>>(); break;
    case packed_output::rgba_bt2020: f.template operator()<rgb_writer<bt2020, true>>(); break;
    case packed_output::bgra_bt709: f.template operator()<rgb_writer<bt709, false>>(); break;
    case packed_output::rgba_bt709: f.template operator()<rgb_writer<bt709, true>>(); break;
    }
}

}  // namespace
}  // namespace fxlib
