#pragma once
// What the baseline and AVX2 paths of the planar-to-packed entries share: the
// two pixel writers, the 128-bit run that also finishes the AVX2 runs, and the
// walks over the rows of a 4:2:0 or 4:2:2 picture. Internal linkage on
// purpose (see sse_access.h): the AVX2 unit compiles this header too.
#include "codec/fxlib/frame/alignment.h"
#include "codec/fxlib/frame/empty_picture.h"
#include "codec/fxlib/frame/vector_access.h"

#include <tmmintrin.h>

#include <cstddef>
#include <cstdint>

namespace fxlib::packed_rows {
namespace {

// UYVY: 4 bytes per pixel pair, Cb, Y0, Cr, Y1.
struct uyvy {
    static constexpr int pair_bytes = 4;

    static void pair(uint8_t* d, const uint8_t* y, uint8_t cb, uint8_t cr)
    {
        d[0] = cb;
        d[1] = y[0];
        d[2] = cr;
        d[3] = y[1];
    }

    // 16 pixels from the Cb, Cr pairs of 8 samples and 16 luma bytes.
    template <bool da>
    static void put16(uint8_t* d, __m128i cbcr, __m128i y)
    {
        simd::store<da>(d, _mm_unpacklo_epi8(cbcr, y));
        simd::store<da>(d + 16, _mm_unpackhi_epi8(cbcr, y));
    }
};

// YUVA: 8 bytes per pixel pair, Y0, Cb, Cr, 255, Y1, Cb, Cr, 255.
struct yuva {
    static constexpr int pair_bytes = 8;

    static void pair(uint8_t* d, const uint8_t* y, uint8_t cb, uint8_t cr)
    {
        d[0] = y[0];
        d[1] = cb;
        d[2] = cr;
        d[3] = 255;
        d[4] = y[1];
        d[5] = cb;
        d[6] = cr;
        d[7] = 255;
    }

    // From 8 luma bytes and the 4 Cb, Cr pairs beside them in one register
    // (bytes 0-7 and 8-15), the first and the second 4 pixels; the alpha
    // byte comes from the OR.
    static __m128i first4(__m128i yc)
    {
        return _mm_shuffle_epi8(yc, _mm_setr_epi8(0, 8, 9, -1, 1, 8, 9, -1, 2, 10, 11, -1, 3, 10, 11, -1));
    }
    static __m128i second4(__m128i yc)
    {
        return _mm_shuffle_epi8(yc, _mm_setr_epi8(4, 12, 13, -1, 5, 12, 13, -1, 6, 14, 15, -1, 7, 14, 15, -1));
    }

    template <bool da>
    static void put16(uint8_t* d, __m128i cbcr, __m128i y)
    {
        const __m128i alpha = _mm_set1_epi32(int32_t(0xFF000000u));
        const __m128i lo = _mm_unpacklo_epi64(y, cbcr);  // pixels 0-7
        const __m128i hi = _mm_unpackhi_epi64(y, cbcr);  // pixels 8-15
        simd::store<da>(d, _mm_or_si128(first4(lo), alpha));
        simd::store<da>(d + 16, _mm_or_si128(second4(lo), alpha));
        simd::store<da>(d + 32, _mm_or_si128(first4(hi), alpha));
        simd::store<da>(d + 48, _mm_or_si128(second4(hi), alpha));
    }
};

// Chroma samples k .. m - 1 of rows rows that share one chroma row (2 for a
// 4:2:0 row pair, else 1): 16 samples per step, then 8, then one at a time.
// Every grouping writes the same bytes; aligned accesses stay aligned because
// k starts at a multiple of 16.
template <class W, int rows, bool sa, bool da>
void run_from(const uint8_t* const* y_rows, const uint8_t* cb, const uint8_t* cr, uint8_t* const* d_rows,
              ptrdiff_t k, ptrdiff_t m)
{
    constexpr int pb = W::pair_bytes;
    // Local copies: a byte store could otherwise alias the caller's pointer
    // arrays and force a reload after every store.
    const uint8_t* y[rows];
    uint8_t* d[rows];
    for (int r = 0; r < rows; ++r) y[r] = y_rows[r], d[r] = d_rows[r];
    for (; k + 16 <= m; k += 16) {
        const __m128i u = simd::load<sa>(cb + k), v = simd::load<sa>(cr + k);
        const __m128i lo = _mm_unpacklo_epi8(u, v), hi = _mm_unpackhi_epi8(u, v);
#pragma GCC unroll 2
        for (int r = 0; r < rows; ++r) {
            W::template put16<da>(d[r] + k * pb, lo, simd::load<sa>(y[r] + 2 * k));
            W::template put16<da>(d[r] + (k + 8) * pb, hi, simd::load<sa>(y[r] + 2 * k + 16));
        }
    }
    if (k + 8 <= m) {
        const __m128i uv = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(cb + k)),
                                             _mm_loadl_epi64(reinterpret_cast<const __m128i*>(cr + k)));
#pragma GCC unroll 2
        for (int r = 0; r < rows; ++r) W::template put16<da>(d[r] + k * pb, uv, simd::load<sa>(y[r] + 2 * k));
        k += 8;
    }
    for (; k < m; ++k)
        for (int r = 0; r < rows; ++r) W::pair(d[r] + k * pb, y[r] + 2 * k, cb[k], cr[k]);
}

// A kernel K offers template <int rows> static void run(y rows, cb, cr,
// destination rows, m) converting m chroma samples.

// 4:2:0: row pairs from the top, each pair with its chroma row; an odd last
// row with the last chroma row. A chroma plane has height / 2 rows, so
// nothing outside them is read and a one-row picture writes nothing.
template <class K>
void picture_420(const uint8_t* y, int32_t ys, const uint8_t* cb, int32_t cbs, const uint8_t* cr, int32_t crs,
                 uint8_t* d, int32_t ds, int32_t width, int32_t height)
{
    if (detail::is_empty_picture(width, height) || ys == 0) return;
    const ptrdiff_t m = width / 2;
    const int32_t chroma_rows = height / 2;
    if (m <= 0 || chroma_rows <= 0) return;
    for (int32_t j = 0; j < chroma_rows; ++j) {
        const uint8_t* yr[2] = {simd::row(y, ys, 2 * j), simd::row(y, ys, 2 * j + 1)};
        uint8_t* dr[2] = {simd::row(d, ds, 2 * j), simd::row(d, ds, 2 * j + 1)};
        K::template run<2>(yr, simd::row(cb, cbs, j), simd::row(cr, crs, j), dr, m);
    }
    if (height & 1) {
        const uint8_t* yr = simd::row(y, ys, height - 1);
        uint8_t* dr = simd::row(d, ds, height - 1);
        K::template run<1>(&yr, simd::row(cb, cbs, chroma_rows - 1), simd::row(cr, crs, chroma_rows - 1), &dr, m);
    }
}

// 4:2:2: every row with its own chroma row; planes that lie back to back are
// one run of width x height / 2 samples (the same bytes, less set-up).
template <class K>
void picture_422(const uint8_t* y, int32_t ys, const uint8_t* cb, int32_t cbs, const uint8_t* cr, int32_t crs,
                 uint8_t* d, int32_t ds, int32_t width, int32_t height)
{
    if (detail::is_empty_picture(width, height)) return;
    if (ys == width && cbs == ys / 2 && crs == ys / 2 && int64_t(ds) == int64_t(ys) * 2 && width % 2 == 0) {
        K::template run<1>(&y, cb, cr, &d, ptrdiff_t(int64_t(width) * height / 2));
        return;
    }
    if (ys == 0) return;
    const ptrdiff_t m = width / 2;
    if (m <= 0) return;
    for (int32_t r = 0; r < height; ++r) {
        const uint8_t* yr = simd::row(y, ys, r);
        uint8_t* dr = simd::row(d, ds, r);
        K::template run<1>(&yr, simd::row(cb, cbs, r), simd::row(cr, crs, r), &dr, m);
    }
}

// The entries' alignment facts: every source plane, and the destination.
inline bool sources_aligned(const uint8_t* y, int32_t ys, const uint8_t* cb, int32_t cbs, const uint8_t* cr,
                            int32_t crs)
{
    return is_aligned16_2planes_packed(cb, cbs, cr, crs) && is_aligned16_packed(y, ys);
}

}  // namespace
}  // namespace fxlib::packed_rows
