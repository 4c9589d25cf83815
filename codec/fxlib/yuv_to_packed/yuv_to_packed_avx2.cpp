// AVX2 steps of 32 chroma samples (64 pixels) per row; the 128-bit run of
// packed_422_rows.h finishes each run. A 256-bit unpack works within each
// 128-bit half, so the inputs are put in the order that makes every unpack
// result 16 consecutive pixels and every store a whole vector. The 16-byte
// alignment facts cannot promise 32-byte alignment, so the 256-bit accesses
// are the unaligned kind (as fast on aligned data); the 128-bit finishing
// steps follow the facts.
#include "codec/fxlib/yuv_to_packed/yuv_to_packed_avx2.h"

#include "codec/fxlib/yuv_to_packed/packed_422_rows.h"

#include <immintrin.h>

namespace fxlib::avx2 {

namespace {

using packed_rows::uyvy;
using packed_rows::yuva;

inline __m256i load256(const uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
inline void store256(uint8_t* p, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
inline __m128i load128(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

// UYVY, samples k .. k + 31. The chroma dwords go to the order 0 2 4 6 | 1 3 5
// 7, so that the low unpack holds the pairs of pixels 0-7, 16-23 | 8-15,
// 24-31; the luma qwords go to 0 2 | 1 3 to match.
template <int rows>
inline void group32(uyvy, const uint8_t* const* y, const uint8_t* cb, const uint8_t* cr, uint8_t* const* d,
                    ptrdiff_t k)
{
    const __m256i order = _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7);
    const __m256i u = _mm256_permutevar8x32_epi32(load256(cb + k), order);
    const __m256i v = _mm256_permutevar8x32_epi32(load256(cr + k), order);
    const __m256i first = _mm256_unpacklo_epi8(u, v);   // pairs of pixels 0-31
    const __m256i second = _mm256_unpackhi_epi8(u, v);  // pairs of pixels 32-63
#pragma GCC unroll 2
    for (int r = 0; r < rows; ++r) {
        const __m256i ya = _mm256_permute4x64_epi64(load256(y[r] + 2 * k), 0xD8);
        const __m256i yb = _mm256_permute4x64_epi64(load256(y[r] + 2 * k + 32), 0xD8);
        uint8_t* o = d[r] + 4 * k;
        store256(o, _mm256_unpacklo_epi8(first, ya));
        store256(o + 32, _mm256_unpackhi_epi8(first, ya));
        store256(o + 64, _mm256_unpacklo_epi8(second, yb));
        store256(o + 96, _mm256_unpackhi_epi8(second, yb));
    }
}

// YUVA, 16 pixels: z holds 16 luma bytes and the 8 Cb, Cr pairs beside
// them. Each 8-pixel store takes 8 luma bytes and 4 pairs into both halves
// and expands the first 4 pixels in the low half, the next 4 in the high.
inline void yuva16(uint8_t* o, __m256i z)
{
    const __m256i expand = _mm256_setr_epi8(0, 8, 9, -1, 1, 8, 9, -1, 2, 10, 11, -1, 3, 10, 11, -1,  //
                                            4, 12, 13, -1, 5, 12, 13, -1, 6, 14, 15, -1, 7, 14, 15, -1);
    const __m256i alpha = _mm256_set1_epi32(int32_t(0xFF000000u));
    const __m256i a = _mm256_permutevar8x32_epi32(z, _mm256_setr_epi32(0, 1, 4, 5, 0, 1, 4, 5));
    const __m256i b = _mm256_permutevar8x32_epi32(z, _mm256_setr_epi32(2, 3, 6, 7, 2, 3, 6, 7));
    store256(o, _mm256_or_si256(_mm256_shuffle_epi8(a, expand), alpha));
    store256(o + 32, _mm256_or_si256(_mm256_shuffle_epi8(b, expand), alpha));
}

template <int rows>
inline void group32(yuva, const uint8_t* const* y, const uint8_t* cb, const uint8_t* cr, uint8_t* const* d,
                    ptrdiff_t k)
{
    for (ptrdiff_t h = k; h < k + 32; h += 16) {
        const __m128i u = load128(cb + h), v = load128(cr + h);
        const __m128i lo = _mm_unpacklo_epi8(u, v), hi = _mm_unpackhi_epi8(u, v);
#pragma GCC unroll 2
        for (int r = 0; r < rows; ++r) {
            uint8_t* o = d[r] + 8 * h;
            yuva16(o, _mm256_inserti128_si256(_mm256_castsi128_si256(load128(y[r] + 2 * h)), lo, 1));
            yuva16(o + 64, _mm256_inserti128_si256(_mm256_castsi128_si256(load128(y[r] + 2 * h + 16)), hi, 1));
        }
    }
}

template <class W, bool sa, bool da>
struct kernel {
    template <int rows>
    static void run(const uint8_t* const* y, const uint8_t* cb, const uint8_t* cr, uint8_t* const* d, ptrdiff_t m)
    {
        // Local copies of the row pointers, as in run_from.
        const uint8_t* yr[rows];
        uint8_t* dr[rows];
        for (int r = 0; r < rows; ++r) yr[r] = y[r], dr[r] = d[r];
        ptrdiff_t k = 0;
        for (; k + 32 <= m; k += 32) group32<rows>(W{}, yr, cb, cr, dr, k);
        packed_rows::run_from<W, rows, sa, da>(yr, cb, cr, dr, k, m);
    }
};

}  // namespace

void i420_to_uyvy(const uint8_t* y, int32_t ys, const uint8_t* cb, int32_t cbs, const uint8_t* cr, int32_t crs,
                  uint8_t* d, int32_t ds, int32_t width, int32_t height, bool source_aligned,
                  bool destination_aligned)
{
    simd::with_variant(source_aligned, destination_aligned, [&]<bool sa, bool da>() {
        packed_rows::picture_420<kernel<uyvy, sa, da>>(y, ys, cb, cbs, cr, crs, d, ds, width, height);
    });
}

void i420_to_yuva(const uint8_t* y, int32_t ys, const uint8_t* cb, int32_t cbs, const uint8_t* cr, int32_t crs,
                  uint8_t* d, int32_t ds, int32_t width, int32_t height, bool source_aligned,
                  bool destination_aligned)
{
    simd::with_variant(source_aligned, destination_aligned, [&]<bool sa, bool da>() {
        packed_rows::picture_420<kernel<yuva, sa, da>>(y, ys, cb, cbs, cr, crs, d, ds, width, height);
    });
}

void i422_to_uyvy(const uint8_t* y, int32_t ys, const uint8_t* cb, int32_t cbs, const uint8_t* cr, int32_t crs,
                  uint8_t* d, int32_t ds, int32_t width, int32_t height, bool source_aligned,
                  bool destination_aligned)
{
    simd::with_variant(source_aligned, destination_aligned, [&]<bool sa, bool da>() {
        packed_rows::picture_422<kernel<uyvy, sa, da>>(y, ys, cb, cbs, cr, crs, d, ds, width, height);
    });
}

}  // namespace fxlib::avx2
