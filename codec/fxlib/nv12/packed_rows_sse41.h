#pragma once
// NV12 rows to UYVY and YUVA with SSE4.1 byte interleaves and shuffles, for
// the SSE4.1 unit and (VEX-encoded) the AVX2 unit's remainder. Internal
// linkage throughout: these are compiled once per instruction set.
//
// UYVY is the chroma row byte-interleaved with a luma row: Cb, Y, Cr, Y per
// pair. YUVA is Y, Cb, Cr, 255 per pixel, its pair's chroma repeated.
#include "codec/fxlib/nv12/packed_rows.h"

#include <immintrin.h>

namespace fxlib {
namespace {
namespace nv12_sse41 {

using detail::row_set;

template <bool Aligned>
inline __m128i load_16(const uint8_t* p)
{
    if constexpr (Aligned) return _mm_load_si128(reinterpret_cast<const __m128i*>(p));
    else return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

inline __m128i load_8(const uint8_t* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); }

template <bool Aligned>
inline void store_16(uint8_t* p, __m128i v)
{
    if constexpr (Aligned) _mm_store_si128(reinterpret_cast<__m128i*>(p), v);
    else _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}

// ---- UYVY

// Pairs k .. k + 7 (16 pixels) of each row.
template <bool AS, bool AD, int Rows>
inline void uyvy_group8(const row_set& r, int64_t k)
{
    const __m128i c = load_16<AS>(r.c0 + 2 * k);
    for (int row = 0; row < Rows; ++row) {
        const __m128i y = load_16<AS>(r.y[row] + 2 * k);
        store_16<AD>(r.d[row] + 4 * k, _mm_unpacklo_epi8(c, y));
        store_16<AD>(r.d[row] + 4 * k + 16, _mm_unpackhi_epi8(c, y));
    }
}

// Pairs k .. k + 3 (8 pixels): 8-byte loads, which need no alignment.
template <bool AD, int Rows>
inline void uyvy_group4(const row_set& r, int64_t k)
{
    const __m128i c = load_8(r.c0 + 2 * k);
    for (int row = 0; row < Rows; ++row)
        store_16<AD>(r.d[row] + 4 * k, _mm_unpacklo_epi8(c, load_8(r.y[row] + 2 * k)));
}

template <int Rows>
inline void uyvy_pair(const row_set& r, int64_t k)
{
    for (int row = 0; row < Rows; ++row) {
        uint8_t* out = r.d[row] + 4 * k;
        out[0] = r.c0[2 * k];
        out[1] = r.y[row][2 * k];
        out[2] = r.c0[2 * k + 1];
        out[3] = r.y[row][2 * k + 1];
    }
}

// What is left from pair k on: one 8-pair and one 4-pair group at most, then single pairs.
template <bool AS, bool AD, int Rows>
inline void uyvy_rest(const row_set& r, int64_t k)
{
    for (; k + 8 <= r.pairs; k += 8) uyvy_group8<AS, AD, Rows>(r, k);
    if (k + 4 <= r.pairs) {
        uyvy_group4<AD, Rows>(r, k);
        k += 4;
    }
    for (; k < r.pairs; ++k) uyvy_pair<Rows>(r, k);
}

// ---- YUVA

// From the bytes Y0..Y7 (low half) and Cb0 Cr0 .. Cb3 Cr3 (high half): pixels 0-3 and 4-7.
inline __m128i yuva_first4(__m128i v)
{
    return _mm_or_si128(_mm_shuffle_epi8(v, _mm_setr_epi8(0, 8, 9, -1, 1, 8, 9, -1, 2, 10, 11, -1, 3, 10, 11, -1)),
                        _mm_set1_epi32(int32_t(0xFF000000u)));
}
inline __m128i yuva_last4(__m128i v)
{
    return _mm_or_si128(
        _mm_shuffle_epi8(v, _mm_setr_epi8(4, 12, 13, -1, 5, 12, 13, -1, 6, 14, 15, -1, 7, 14, 15, -1)),
        _mm_set1_epi32(int32_t(0xFF000000u)));
}

template <bool AD>
inline void yuva_store8(uint8_t* out, __m128i v)
{
    store_16<AD>(out, yuva_first4(v));
    store_16<AD>(out + 16, yuva_last4(v));
}

template <bool AS, bool AD, int Rows>
inline void yuva_group8(const row_set& r, int64_t k)
{
    const __m128i c = load_16<AS>(r.c0 + 2 * k);
    for (int row = 0; row < Rows; ++row) {
        const __m128i y = load_16<AS>(r.y[row] + 2 * k);
        yuva_store8<AD>(r.d[row] + 8 * k, _mm_unpacklo_epi64(y, c));
        yuva_store8<AD>(r.d[row] + 8 * k + 32, _mm_unpackhi_epi64(y, c));
    }
}

template <bool AD, int Rows>
inline void yuva_group4(const row_set& r, int64_t k)
{
    const __m128i c = load_8(r.c0 + 2 * k);
    for (int row = 0; row < Rows; ++row)
        yuva_store8<AD>(r.d[row] + 8 * k, _mm_unpacklo_epi64(load_8(r.y[row] + 2 * k), c));
}

template <int Rows>
inline void yuva_pair(const row_set& r, int64_t k)
{
    for (int row = 0; row < Rows; ++row) {
        for (int px = 0; px < 2; ++px) {
            uint8_t* out = r.d[row] + 8 * k + 4 * px;
            out[0] = r.y[row][2 * k + px];
            out[1] = r.c0[2 * k];
            out[2] = r.c0[2 * k + 1];
            out[3] = 255;
        }
    }
}

template <bool AS, bool AD, int Rows>
inline void yuva_rest(const row_set& r, int64_t k)
{
    for (; k + 8 <= r.pairs; k += 8) yuva_group8<AS, AD, Rows>(r, k);
    if (k + 4 <= r.pairs) {
        yuva_group4<AD, Rows>(r, k);
        k += 4;
    }
    for (; k < r.pairs; ++k) yuva_pair<Rows>(r, k);
}

}  // namespace nv12_sse41
}  // namespace
}  // namespace fxlib
