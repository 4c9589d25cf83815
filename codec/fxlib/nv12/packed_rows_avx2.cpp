// The AVX2 NV12 to UYVY and YUVA row functions: 32 (UYVY) or 16 (YUVA)
// pixels per step, the rest with the 128-bit steps; the same bytes as the
// SSE4.1 functions. 16-byte alignment does not make a 32-byte access
// aligned, so the 32-byte loads and stores use the unaligned forms in every
// variant (the same speed on aligned addresses); the alignment flags choose
// the forms of the 128-bit remainder steps.
#include "codec/fxlib/nv12/packed_rows_sse41.h"

#include <immintrin.h>

namespace fxlib {
namespace {
namespace nv12_avx2 {

using detail::row_set;

inline __m256i load_32(const uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
inline void store_32(uint8_t* p, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }

// Pairs k .. k + 15 (32 pixels). With the 64-bit quarters of both inputs in
// the order 0, 2, 1, 3, the per-lane interleaves give output bytes 0-31 and 32-63.
template <int Rows>
inline void uyvy_group16(const row_set& r, int64_t k)
{
    const __m256i c = _mm256_permute4x64_epi64(load_32(r.c0 + 2 * k), 0xD8);
    for (int row = 0; row < Rows; ++row) {
        const __m256i y = _mm256_permute4x64_epi64(load_32(r.y[row] + 2 * k), 0xD8);
        store_32(r.d[row] + 4 * k, _mm256_unpacklo_epi8(c, y));
        store_32(r.d[row] + 4 * k + 32, _mm256_unpackhi_epi8(c, y));
    }
}

// Pixels 0-7 of the bytes Y0..Y7, Cb0 Cr0 .. Cb3 Cr3 in both halves.
inline __m256i yuva8(__m128i v)
{
    const __m256i both = _mm256_broadcastsi128_si256(v);
    const __m256i m = _mm256_setr_epi8(0, 8, 9, -1, 1, 8, 9, -1, 2, 10, 11, -1, 3, 10, 11, -1,  //
                                       4, 12, 13, -1, 5, 12, 13, -1, 6, 14, 15, -1, 7, 14, 15, -1);
    return _mm256_or_si256(_mm256_shuffle_epi8(both, m), _mm256_set1_epi32(int32_t(0xFF000000u)));
}

// Pairs k .. k + 7 (16 pixels).
template <int Rows>
inline void yuva_group8(const row_set& r, int64_t k)
{
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r.c0 + 2 * k));
    for (int row = 0; row < Rows; ++row) {
        const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r.y[row] + 2 * k));
        store_32(r.d[row] + 8 * k, yuva8(_mm_unpacklo_epi64(y, c)));
        store_32(r.d[row] + 8 * k + 32, yuva8(_mm_unpackhi_epi64(y, c)));
    }
}

template <bool AS, bool AD, int Rows>
inline void uyvy_rows(const row_set& r)
{
    int64_t k = 0;
    for (; k + 16 <= r.pairs; k += 16) uyvy_group16<Rows>(r, k);
    nv12_sse41::uyvy_rest<AS, AD, Rows>(r, k);
}

template <bool AS, bool AD, int Rows>
inline void yuva_rows(const row_set& r)
{
    int64_t k = 0;
    for (; k + 8 <= r.pairs; k += 8) yuva_group8<Rows>(r, k);
    nv12_sse41::yuva_rest<AS, AD, Rows>(r, k);
}

}  // namespace nv12_avx2

template <detail::nv12_packed Output, bool AS, bool AD>
void convert(const detail::row_set& rows)
{
    // A local copy: the stores could otherwise alias the caller's row set and
    // force its pointers to be reloaded on every step.
    const detail::row_set r = rows;
    if constexpr (Output == detail::nv12_packed::uyvy) {
        if (r.rows == 2) nv12_avx2::uyvy_rows<AS, AD, 2>(r);
        else nv12_avx2::uyvy_rows<AS, AD, 1>(r);
    } else {
        if (r.rows == 2) nv12_avx2::yuva_rows<AS, AD, 2>(r);
        else nv12_avx2::yuva_rows<AS, AD, 1>(r);
    }
}

template <detail::nv12_packed Output>
detail::row_fn pick(bool aligned_source, bool aligned_destination)
{
    if (aligned_source) return aligned_destination ? &convert<Output, true, true> : &convert<Output, true, false>;
    return aligned_destination ? &convert<Output, false, true> : &convert<Output, false, false>;
}

}  // namespace

namespace detail {

row_fn nv12_packed_rows_avx2(nv12_packed output, bool aligned_source, bool aligned_destination)
{
    return output == nv12_packed::uyvy ? pick<nv12_packed::uyvy>(aligned_source, aligned_destination)
                                       : pick<nv12_packed::yuva>(aligned_source, aligned_destination);
}

}  // namespace detail
}  // namespace fxlib
