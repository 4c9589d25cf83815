#pragma once
// The P016 conversions written once over an instruction-set path: the source
// view, the NV12 row writer, the P216 row copies and the picture walks.
// Internal linkage, for the reason given in i010/wide420_rows.h.
//
// A P016 sample holds its value in the high bits, so its 8-bit value is the
// high byte (the low byte never matters) and its 16-bit value is the word
// itself.
#include "codec/fxlib/i010/wide420_rows.h"
#include "codec/fxlib/p016/p016_paths.h"

namespace fxlib {
namespace {

// Two luma rows and the chroma row of Cb,Cr word pairs they share.
struct p016_rows {
    const uint8_t* yrow[2];
    const uint8_t* crow;

    uint8_t luma(int j, int x) const { return uint8_t(word_at(yrow[j], x) >> 8); }
    uint8_t cb(int k) const { return uint8_t(word_at(crow, 2 * k) >> 8); }
    uint8_t cr(int k) const { return uint8_t(word_at(crow, 2 * k + 1) >> 8); }

    template <bool A>
    static __m128i high_bytes(const uint8_t* p)
    {
        return _mm_packus_epi16(_mm_srli_epi16(load128<A>(p), 8), _mm_srli_epi16(load128<A>(p + 16), 8));
    }

    template <bool A>
    __m128i luma16(int j, int x) const
    {
        return high_bytes<A>(yrow[j] + 2 * x);
    }
    // Pixel x uses pair x / 2, whose Cb is word x of the row.
    template <bool A>
    __m128i chroma16(int x) const
    {
        return high_bytes<A>(crow + 2 * x);
    }
    template <bool A>
    __m128i luma8w(int j, int x) const
    {
        return _mm_srli_epi16(load128<A>(yrow[j] + 2 * x), 8);
    }
    template <bool A>
    __m128i chroma8(int x) const
    {
        return _mm_packus_epi16(_mm_srli_epi16(load128<A>(crow + 2 * x), 8), _mm_setzero_si128());
    }

#ifdef __AVX2__
    static __m256i high_bytes2(const uint8_t* p)
    {
        return pack_in_order(_mm256_srli_epi16(load256(p), 8), _mm256_srli_epi16(load256(p + 32), 8));
    }
    __m256i luma32(int j, int x) const { return high_bytes2(yrow[j] + 2 * x); }
    __m256i chroma32(int x) const { return high_bytes2(crow + 2 * x); }
    __m256i luma16w(int j, int x) const { return _mm256_srli_epi16(load256(yrow[j] + 2 * x), 8); }
#endif
};

struct p016_picture {
    p016_detail::source p;

    p016_rows rows(int r0, int r1, int c) const
    {
        return {{row_of(p.y, p.y_stride, r0), row_of(p.y, p.y_stride, r1)}, row_of(p.c, p.c_stride, c)};
    }
};

// NV12 rows: 16-bit words to their high bytes, every word of the row.
struct p016_high_bytes {
    static constexpr int step = 16;
    static constexpr int unit = 1;

    template <bool SA, bool DA>
    static void vec(const uint8_t* s, uint8_t* d, int x)
    {
        store128<DA>(d + x, p016_rows::high_bytes<SA>(s + 2 * x));
    }
#ifdef __AVX2__
    static void vec2(const uint8_t* s, uint8_t* d, int x) { store256(d + x, p016_rows::high_bytes2(s + 2 * x)); }
#endif
    static void scalar(const uint8_t* s, uint8_t* d, int x) { d[x] = uint8_t(word_at(s, x) >> 8); }
};

template <class Path, class W>
void p016_packed_walk(const p016_detail::source& s, uint8_t* dst, int32_t dst_stride, int width, int height)
{
    for_each_row_pair(p016_picture{s}, dst, dst_stride, height,
                      [&](const p016_rows& r, const row_pair_out& o) { Path::template run<W>(r, o, width); });
}

template <class Path>
void p016_packed(packed_output out, const p016_detail::source& s, uint8_t* dst, int32_t dst_stride, int width,
                 int height)
{
    with_packed_writer(out, [&]<class W>() { p016_packed_walk<Path, W>(s, dst, dst_stride, width, height); });
}

template <class Path>
void p016_high_byte_rows(const uint8_t* src, int32_t src_stride, uint8_t* dst, int32_t dst_stride, int words,
                         int rows)
{
    for (int r = 0; r < rows; ++r)
        Path::template run<p016_high_bytes>(row_of(src, src_stride, r), row_of(dst, dst_stride, r), words);
}

// P216 by row copies. A chroma row is read once and stored to both of its
// destination rows; the last destination row of an odd height takes the last
// chroma row. The luma plane is skipped when height x luma stride is 0 and
// the chroma plane when (height x chroma stride) / 2 is 0, each on its own.
// Copy has copy(src, dst, bytes) and copy2(src, dst0, dst1, bytes).
template <class Copy>
void p016_p216(const p016_detail::source& s, uint8_t* dst_y, int32_t dst_y_stride, uint8_t* dst_c,
               int32_t dst_c_stride, int width, int height)
{
    const size_t row_bytes = size_t(width) * 2;
    if (s.y_stride != 0)
        for (int r = 0; r < height; ++r)
            Copy::copy(row_of(s.y, s.y_stride, r), row_of(dst_y, dst_y_stride, r), row_bytes);
    if (int64_t(height) * s.c_stride / 2 == 0) return;
    const int pairs = height / 2;
    for (int i = 0; i < pairs; ++i)
        Copy::copy2(row_of(s.c, s.c_stride, i), row_of(dst_c, dst_c_stride, 2 * i),
                    row_of(dst_c, dst_c_stride, 2 * i + 1), row_bytes);
    if (height % 2 != 0 && pairs > 0)
        Copy::copy(row_of(s.c, s.c_stride, pairs - 1), row_of(dst_c, dst_c_stride, height - 1), row_bytes);
}

// Row copies: blocks of four vectors, then single vectors, and a last vector
// that may overlap the ones before it (rows of one vector or more), or a
// plain copy of a shorter row. A chroma row is loaded once for both of its
// destination rows. Own loops rather than a memcpy per row: rows are short
// and the loop is faster for them.
template <class V, int N>
inline void copy_row_to(const uint8_t* s, uint8_t* const (&d)[N], size_t n)
{
    constexpr size_t v = V::size;
    if (n < v) {
        for (int k = 0; k < N; ++k) std::memcpy(d[k], s, n);
        return;
    }
    size_t i = 0;
    for (; i + 4 * v <= n; i += 4 * v) {
        const auto a = V::load(s + i), b = V::load(s + i + v), c = V::load(s + i + 2 * v), e = V::load(s + i + 3 * v);
        for (int k = 0; k < N; ++k) {
            V::store(d[k] + i, a);
            V::store(d[k] + i + v, b);
            V::store(d[k] + i + 2 * v, c);
            V::store(d[k] + i + 3 * v, e);
        }
    }
    for (; i + v <= n; i += v) {
        const auto a = V::load(s + i);
        for (int k = 0; k < N; ++k) V::store(d[k] + i, a);
    }
    if (i < n) {
        const auto a = V::load(s + n - v);
        for (int k = 0; k < N; ++k) V::store(d[k] + n - v, a);
    }
}

template <class V>
struct row_copies {
    static void copy(const uint8_t* s, uint8_t* d, size_t n)
    {
        uint8_t* const to[1] = {d};
        copy_row_to<V, 1>(s, to, n);
    }
    static void copy2(const uint8_t* s, uint8_t* d0, uint8_t* d1, size_t n)
    {
        uint8_t* const to[2] = {d0, d1};
        copy_row_to<V, 2>(s, to, n);
    }
};

struct vec128 {
    static constexpr size_t size = 16;
    static __m128i load(const uint8_t* p) { return load128<false>(p); }
    static void store(uint8_t* p, __m128i v) { store128<false>(p, v); }
};
using sse_copy = row_copies<vec128>;

#ifdef __AVX2__
struct vec256 {
    static constexpr size_t size = 32;
    static __m256i load(const uint8_t* p) { return load256(p); }
    static void store(uint8_t* p, __m256i v) { store256(p, v); }
};
using avx2_copy = row_copies<vec256>;
#endif

}  // namespace
}  // namespace fxlib
