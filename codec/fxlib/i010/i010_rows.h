#pragma once
// The I010 conversions written once over an instruction-set path (the
// baseline path with its four alignment copies, or AVX2): the source view,
// the NV12 and P216 row writers and the picture walks. Internal linkage, for
// the reason given in wide420_rows.h.
//
// A 10-bit sample becomes 8 bits by a shift right by 2 (its top 8 bits) and
// 16 bits by a shift left by 6. Samples above 1023 lie outside the format and
// are not masked: the vector steps saturate the 8-bit value at 255, the
// pixel-pair steps keep its low 8 bits, and the 16-bit value keeps its low 16
// bits everywhere.
#include "codec/fxlib/i010/i010_paths.h"
#include "codec/fxlib/i010/wide420_rows.h"

namespace fxlib {
namespace {

// Two luma rows and the chroma row they share.
struct i010_rows {
    const uint8_t* yrow[2];
    const uint8_t* cbrow;
    const uint8_t* crrow;

    uint8_t luma(int j, int x) const { return uint8_t(word_at(yrow[j], x) >> 2); }
    uint8_t cb(int k) const { return uint8_t(word_at(cbrow, k) >> 2); }
    uint8_t cr(int k) const { return uint8_t(word_at(crrow, k) >> 2); }

    template <bool A>
    __m128i luma16(int j, int x) const
    {
        const uint8_t* p = yrow[j] + 2 * x;
        return _mm_packus_epi16(_mm_srli_epi16(load128<A>(p), 2), _mm_srli_epi16(load128<A>(p + 16), 2));
    }
    // Pixel x uses chroma sample x / 2, at byte x of its row.
    template <bool A>
    __m128i chroma16(int x) const
    {
        const __m128i b = _mm_srli_epi16(load128<A>(cbrow + x), 2);
        const __m128i r = _mm_srli_epi16(load128<A>(crrow + x), 2);
        return _mm_packus_epi16(_mm_unpacklo_epi16(b, r), _mm_unpackhi_epi16(b, r));
    }
    template <bool A>
    __m128i luma8w(int j, int x) const
    {
        return _mm_min_epu16(_mm_srli_epi16(load128<A>(yrow[j] + 2 * x), 2), _mm_set1_epi16(255));
    }
    // Chroma is read 8 bytes (4 samples of each plane) at a time here.
    template <bool A>
    __m128i chroma8(int x) const
    {
        const __m128i b = _mm_srli_epi16(load64(cbrow + x), 2);
        const __m128i r = _mm_srli_epi16(load64(crrow + x), 2);
        return _mm_packus_epi16(_mm_unpacklo_epi16(b, r), _mm_setzero_si128());
    }

#ifdef __AVX2__
    __m256i luma32(int j, int x) const
    {
        const uint8_t* p = yrow[j] + 2 * x;
        return pack_in_order(_mm256_srli_epi16(load256(p), 2), _mm256_srli_epi16(load256(p + 32), 2));
    }
    __m256i chroma32(int x) const
    {
        const __m256i b = _mm256_srli_epi16(load256(cbrow + x), 2);
        const __m256i r = _mm256_srli_epi16(load256(crrow + x), 2);
        // Interleaving per lane and packing per lane cancel out: the pairs come in order.
        return _mm256_packus_epi16(_mm256_unpacklo_epi16(b, r), _mm256_unpackhi_epi16(b, r));
    }
    __m256i luma16w(int j, int x) const
    {
        return _mm256_min_epu16(_mm256_srli_epi16(load256(yrow[j] + 2 * x), 2), _mm256_set1_epi16(255));
    }
#endif
};

struct i010_picture {
    i010_detail::source p;

    i010_rows rows(int r0, int r1, int c) const
    {
        return {{row_of(p.y, p.y_stride, r0), row_of(p.y, p.y_stride, r1)},
                row_of(p.cb, p.cb_stride, c),
                row_of(p.cr, p.cr_stride, c)};
    }
};

// NV12 luma: one row of samples to bytes.
struct i010_luma_bytes {
    static constexpr int step = 16;
    static constexpr int unit = 2;

    template <bool SA, bool DA>
    static void vec(const uint8_t* s, uint8_t* d, int x)
    {
        const uint8_t* p = s + 2 * x;
        store128<DA>(d + x, _mm_packus_epi16(_mm_srli_epi16(load128<SA>(p), 2), _mm_srli_epi16(load128<SA>(p + 16), 2)));
    }
#ifdef __AVX2__
    static void vec2(const uint8_t* s, uint8_t* d, int x)
    {
        const uint8_t* p = s + 2 * x;
        store256(d + x, pack_in_order(_mm256_srli_epi16(load256(p), 2), _mm256_srli_epi16(load256(p + 32), 2)));
    }
#endif
    static void scalar(const uint8_t* s, uint8_t* d, int x)
    {
        d[x] = uint8_t(word_at(s, x) >> 2);
        d[x + 1] = uint8_t(word_at(s, x + 1) >> 2);
    }
};

// NV12 chroma: one Cb row and one Cr row to a row of Cb,Cr byte pairs.
struct i010_chroma_bytes {
    static constexpr int step = 16;
    static constexpr int unit = 2;

    template <bool SA, bool DA>
    static void vec(const i010_rows& s, uint8_t* d, int x)
    {
        store128<DA>(d + x, s.chroma16<SA>(x));
    }
#ifdef __AVX2__
    static void vec2(const i010_rows& s, uint8_t* d, int x) { store256(d + x, s.chroma32(x)); }
#endif
    static void scalar(const i010_rows& s, uint8_t* d, int x)
    {
        d[x] = s.cb(x / 2);
        d[x + 1] = s.cr(x / 2);
    }
};

// P216 luma: one row of samples to words with the value in the top 10 bits.
struct i010_luma_words {
    static constexpr int step = 16;
    static constexpr int unit = 2;

    template <bool SA, bool DA>
    static void vec(const uint8_t* s, uint8_t* d, int x)
    {
        const uint8_t* p = s + 2 * x;
        store128<DA>(d + 2 * x, _mm_slli_epi16(load128<SA>(p), 6));
        store128<DA>(d + 2 * x + 16, _mm_slli_epi16(load128<SA>(p + 16), 6));
    }
#ifdef __AVX2__
    static void vec2(const uint8_t* s, uint8_t* d, int x)
    {
        const uint8_t* p = s + 2 * x;
        store256(d + 2 * x, _mm256_slli_epi16(load256(p), 6));
        store256(d + 2 * x + 32, _mm256_slli_epi16(load256(p + 32), 6));
    }
#endif
    static void scalar(const uint8_t* s, uint8_t* d, int x)
    {
        put_word(d, x, uint16_t(word_at(s, x) << 6));
        put_word(d, x + 1, uint16_t(word_at(s, x + 1) << 6));
    }
};

// P216 chroma: one Cb row and one Cr row to Cb,Cr word pairs, written to two
// destination rows (4:2:0 chroma repeated into 4:2:2).
struct i010_chroma_words {
    static constexpr int step = 16;
    static constexpr int unit = 2;

    template <bool SA, bool DA>
    static void vec(const i010_rows& s, const row_pair_out& d, int x)
    {
        const __m128i b = _mm_slli_epi16(load128<SA>(s.cbrow + x), 6);
        const __m128i r = _mm_slli_epi16(load128<SA>(s.crrow + x), 6);
        const __m128i lo = _mm_unpacklo_epi16(b, r), hi = _mm_unpackhi_epi16(b, r);
        for (int j = 0; j < 2; ++j) {
            store128<DA>(d.row[j] + 2 * x, lo);
            store128<DA>(d.row[j] + 2 * x + 16, hi);
        }
    }
#ifdef __AVX2__
    static void vec2(const i010_rows& s, const row_pair_out& d, int x)
    {
        const __m256i b = _mm256_slli_epi16(load256(s.cbrow + x), 6);
        const __m256i r = _mm256_slli_epi16(load256(s.crrow + x), 6);
        const __m256i lo = _mm256_unpacklo_epi16(b, r);  // pairs 0-3 | 8-11
        const __m256i hi = _mm256_unpackhi_epi16(b, r);  // pairs 4-7 | 12-15
        const __m256i first = _mm256_permute2x128_si256(lo, hi, 0x20);
        const __m256i second = _mm256_permute2x128_si256(lo, hi, 0x31);
        for (int j = 0; j < 2; ++j) {
            store256(d.row[j] + 2 * x, first);
            store256(d.row[j] + 2 * x + 32, second);
        }
    }
#endif
    static void scalar(const i010_rows& s, const row_pair_out& d, int x)
    {
        const uint16_t b = uint16_t(word_at(s.cbrow, x / 2) << 6), r = uint16_t(word_at(s.crrow, x / 2) << 6);
        for (int j = 0; j < 2; ++j) {
            put_word(d.row[j], x, b);
            put_word(d.row[j], x + 1, r);
        }
    }
};

template <class Path, class W>
void i010_packed_walk(const i010_detail::source& s, uint8_t* dst, int32_t dst_stride, int width, int height)
{
    for_each_row_pair(i010_picture{s}, dst, dst_stride, height,
                      [&](const i010_rows& r, const row_pair_out& o) { Path::template run<W>(r, o, width); });
}

template <class Path>
void i010_packed(packed_output out, const i010_detail::source& s, uint8_t* dst, int32_t dst_stride, int width,
                 int height)
{
    with_packed_writer(out, [&]<class W>() { i010_packed_walk<Path, W>(s, dst, dst_stride, width, height); });
}

// Luma row by row; chroma rows i = 0 .. height/2 - 1. Every luma row is
// written whatever the height, chroma row i from chroma source row i.
template <class Path>
void i010_nv12(const i010_detail::source& s, uint8_t* dst_y, uint8_t* dst_c, int32_t dst_stride, int width,
               int height)
{
    for (int r = 0; r < height; ++r)
        Path::template run<i010_luma_bytes>(row_of(s.y, s.y_stride, r), row_of(dst_y, dst_stride, r), width);
    const i010_picture pic{s};
    for (int i = 0; i < height / 2; ++i)
        Path::template run<i010_chroma_bytes>(pic.rows(0, 0, i), row_of(dst_c, dst_stride, i), width);
}

// Luma row by row; chroma source row i into destination rows 2i and 2i+1, and
// for an odd height the last destination row from the last chroma row.
template <class Path>
void i010_p216(const i010_detail::source& s, uint8_t* dst_y, int32_t dst_y_stride, uint8_t* dst_c,
               int32_t dst_c_stride, int width, int height)
{
    for (int r = 0; r < height; ++r)
        Path::template run<i010_luma_words>(row_of(s.y, s.y_stride, r), row_of(dst_y, dst_y_stride, r), width);
    const i010_picture pic{s};
    const int pairs = height / 2;
    for (int i = 0; i < pairs; ++i)
        Path::template run<i010_chroma_words>(
            pic.rows(0, 0, i),
            row_pair_out{{row_of(dst_c, dst_c_stride, 2 * i), row_of(dst_c, dst_c_stride, 2 * i + 1)}}, width);
    if (height % 2 != 0 && pairs > 0) {
        uint8_t* last = row_of(dst_c, dst_c_stride, height - 1);
        Path::template run<i010_chroma_words>(pic.rows(0, 0, pairs - 1), row_pair_out{{last, last}}, width);
    }
}

}  // namespace
}  // namespace fxlib
