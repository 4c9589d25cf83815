#pragma once
// Where each input format keeps the chroma of one block row, and how its
// preview writes the key back. Every load stays inside the block's own bytes
// of a row, so no row is read past its end.
#include <smmintrin.h>
#include <tmmintrin.h>

#include <cstddef>
#include <cstdint>

#include "vision/colour_key.h"
#include "vision/isa_namespace.h"

namespace Zurudezave::Optic::detail {
inline namespace ZAV_OPTIC_ISA_NAMESPACE {

template <bool Aligned>
inline __m128i load16(const std::uint8_t* p)
{
    if constexpr (Aligned) return _mm_load_si128(reinterpret_cast<const __m128i*>(p));
    else return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

inline const std::uint8_t* row_of(const void* base, std::ptrdiff_t stride, int r)
{
    return static_cast<const std::uint8_t*>(base) + static_cast<std::ptrdiff_t>(r) * stride;
}

// Writes through a view the caller passed as const: only the preview does this.
inline std::uint8_t* writable(const std::uint8_t* p) { return const_cast<std::uint8_t*>(p); }

// Packed 4:2:2 (Cb Y0 Cr Y1): pair 8*bx + k of the row, 16 pixels per block.
struct fetch_packed_422 {
    static constexpr int x_step = 2, y_step = 1;
    using rows_type = const std::uint8_t*;
    const void* data;
    std::ptrdiff_t stride;
    rows_type rows(int r) const { return row_of(data, stride, r); }
    template <bool Aligned>
    void load(rows_type row, int bx, __m128i& c0, __m128i& c1) const
    {
        const std::uint8_t* p = row + 32 * bx;
        const __m128i mask = _mm_set1_epi32(0x00FF00FF);
        c0 = _mm_and_si128(load16<Aligned>(p), mask);
        c1 = _mm_and_si128(load16<Aligned>(p + 16), mask);
    }
    void preview(rows_type row, int bx, const std::uint16_t* w) const
    {
        std::uint8_t* p = writable(row + 32 * bx);
        for (int k = 0; k < 8; ++k, p += 4) {
            p[0] = fade(p[0], w[k], 128);
            p[1] = fade(p[1], w[k], 16);
            p[2] = fade(p[2], w[k], 128);
            p[3] = fade(p[3], w[k], 16);
        }
    }
};

// BGRA: chroma computed per pixel with the alpha taken as 255, 8 pixels per block.
struct fetch_bgra {
    static constexpr int x_step = 1, y_step = 1;
    using rows_type = const std::uint8_t*;
    const void* data;
    std::ptrdiff_t stride;
    rows_type rows(int r) const { return row_of(data, stride, r); }
    static __m128i chroma_of_four(__m128i px)
    {
        const __m128i cb_w = _mm_setr_epi16(112, -87, -26, 129, 112, -87, -26, 129);
        const __m128i cr_w = _mm_setr_epi16(-10, -102, 112, 129, -10, -102, 112, 129);
        const __m128i zero = _mm_setzero_si128();
        px = _mm_or_si128(px, _mm_set1_epi32(static_cast<int>(0xFF000000u)));
        const __m128i lo = _mm_unpacklo_epi8(px, zero);
        const __m128i hi = _mm_unpackhi_epi8(px, zero);
        const __m128i cb = _mm_srai_epi32(_mm_hadd_epi32(_mm_madd_epi16(lo, cb_w), _mm_madd_epi16(hi, cb_w)), 8);
        const __m128i cr = _mm_srai_epi32(_mm_hadd_epi32(_mm_madd_epi16(lo, cr_w), _mm_madd_epi16(hi, cr_w)), 8);
        return _mm_or_si128(cb, _mm_slli_epi32(cr, 16));
    }
    template <bool Aligned>
    void load(rows_type row, int bx, __m128i& c0, __m128i& c1) const
    {
        const std::uint8_t* p = row + 32 * bx;
        c0 = chroma_of_four(load16<Aligned>(p));
        c1 = chroma_of_four(load16<Aligned>(p + 16));
    }
    void preview(rows_type row, int bx, const std::uint16_t* w) const
    {
        std::uint8_t* p = writable(row + 32 * bx);
        for (int k = 0; k < 8; ++k, p += 4) {
            p[0] = fade(p[0], w[k], 0);
            p[1] = fade(p[1], w[k], 0);
            p[2] = fade(p[2], w[k], 0);
            p[3] = 255;
        }
    }
};

// YCbCrA (Y Cb Cr A): the Cb and Cr bytes of each pixel, 8 pixels per block.
struct fetch_ycbcra {
    static constexpr int x_step = 1, y_step = 1;
    using rows_type = const std::uint8_t*;
    const void* data;
    std::ptrdiff_t stride;
    rows_type rows(int r) const { return row_of(data, stride, r); }
    template <bool Aligned>
    void load(rows_type row, int bx, __m128i& c0, __m128i& c1) const
    {
        const std::uint8_t* p = row + 32 * bx;
        const __m128i pick = _mm_setr_epi8(1, 2, 5, 6, 9, 10, 13, 14, -1, -1, -1, -1, -1, -1, -1, -1);
        const __m128i zero = _mm_setzero_si128();
        c0 = _mm_unpacklo_epi8(_mm_shuffle_epi8(load16<Aligned>(p), pick), zero);
        c1 = _mm_unpacklo_epi8(_mm_shuffle_epi8(load16<Aligned>(p + 16), pick), zero);
    }
    void preview(rows_type row, int bx, const std::uint16_t* w) const
    {
        std::uint8_t* p = writable(row + 32 * bx);
        for (int k = 0; k < 8; ++k, p += 4) {
            p[0] = fade(p[0], w[k], 0);
            p[1] = fade(p[1], w[k], 128);
            p[2] = fade(p[2], w[k], 128);
            p[3] = fade(255, w[k], 255);
        }
    }
};

// Luma rows of a 4:2:0 block row, written only by the preview: the sample's
// four luma pixels fade toward 0.
inline void fade_luma_pair(const std::uint8_t* luma0, const std::uint8_t* luma1, int bx, const std::uint16_t* w)
{
    std::uint8_t* a = writable(luma0 + 16 * bx);
    std::uint8_t* b = writable(luma1 + 16 * bx);
    for (int k = 0; k < 8; ++k) {
        a[2 * k] = fade(a[2 * k], w[k], 0);
        a[2 * k + 1] = fade(a[2 * k + 1], w[k], 0);
        b[2 * k] = fade(b[2 * k], w[k], 0);
        b[2 * k + 1] = fade(b[2 * k + 1], w[k], 0);
    }
}

struct rows_420 {
    const std::uint8_t* chroma;
    const std::uint8_t* chroma2;  // the Cr plane of three-plane input
    const std::uint8_t* luma0;
    const std::uint8_t* luma1;
};

// Luma plus interleaved chroma: pair 8*bx + k of chroma row r, 16x16 pixels per block.
struct fetch_two_plane_420 {
    static constexpr int x_step = 2, y_step = 2;
    using rows_type = rows_420;
    const void* luma;
    std::ptrdiff_t luma_stride;
    const void* chroma;
    std::ptrdiff_t chroma_stride;
    rows_type rows(int r) const
    {
        return {row_of(chroma, chroma_stride, r), nullptr, row_of(luma, luma_stride, 2 * r),
                row_of(luma, luma_stride, 2 * r + 1)};
    }
    template <bool Aligned>
    void load(const rows_type& row, int bx, __m128i& c0, __m128i& c1) const
    {
        const __m128i v = load16<Aligned>(row.chroma + 16 * bx);
        const __m128i zero = _mm_setzero_si128();
        c0 = _mm_unpacklo_epi8(v, zero);
        c1 = _mm_unpackhi_epi8(v, zero);
    }
    void preview(const rows_type& row, int bx, const std::uint16_t* w) const
    {
        std::uint8_t* c = writable(row.chroma + 16 * bx);
        for (int k = 0; k < 8; ++k) {
            c[2 * k] = fade(c[2 * k], w[k], 128);
            c[2 * k + 1] = fade(c[2 * k + 1], w[k], 128);
        }
        fade_luma_pair(row.luma0, row.luma1, bx, w);
    }
};

// Three planes: byte 8*bx + k of the Cb and of the Cr row. Each plane steps
// by its own stride, so planes of different strides are read correctly.
struct fetch_three_plane_420 {
    static constexpr int x_step = 2, y_step = 2;
    using rows_type = rows_420;
    const void* luma;
    std::ptrdiff_t luma_stride;
    const void* cb;
    std::ptrdiff_t cb_stride;
    const void* cr;
    std::ptrdiff_t cr_stride;
    rows_type rows(int r) const
    {
        return {row_of(cb, cb_stride, r), row_of(cr, cr_stride, r), row_of(luma, luma_stride, 2 * r),
                row_of(luma, luma_stride, 2 * r + 1)};
    }
    template <bool Aligned>
    void load(const rows_type& row, int bx, __m128i& c0, __m128i& c1) const
    {
        const __m128i b = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row.chroma + 8 * bx));
        const __m128i r = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row.chroma2 + 8 * bx));
        const __m128i pairs = _mm_unpacklo_epi8(b, r);
        const __m128i zero = _mm_setzero_si128();
        c0 = _mm_unpacklo_epi8(pairs, zero);
        c1 = _mm_unpackhi_epi8(pairs, zero);
    }
    void preview(const rows_type& row, int bx, const std::uint16_t* w) const
    {
        std::uint8_t* b = writable(row.chroma + 8 * bx);
        std::uint8_t* r = writable(row.chroma2 + 8 * bx);
        for (int k = 0; k < 8; ++k) {
            b[k] = fade(b[k], w[k], 128);
            r[k] = fade(r[k], w[k], 128);
        }
        fade_luma_pair(row.luma0, row.luma1, bx, w);
    }
};

}  // namespace ZAV_OPTIC_ISA_NAMESPACE
}  // namespace Zurudezave::Optic::detail
