// The AVX2 row functions: 16 pixels per step, then at most one 8-pixel step
// and single pairs, the same bytes as the SSE4.1 functions.
//
// Lane order: the 16-bit lanes of a step hold pixels 0-3 and 8-11 in the low
// 128 bits and 4-7 and 12-15 in the high 128 bits, so that the per-lane
// packs and interleaves come out as pixels 0-7 and 8-15 with no cross-lane
// shuffle. 16-byte alignment of the destination does not make a 32-byte store
// aligned, so every variant stores 32 bytes with the unaligned form (the same
// speed on aligned addresses); the aligned variants differ only in the
// 8-pixel remainder step.
#include "codec/fxlib/yuv_to_rgb/rgb_rows_sse41.h"
#include "codec/fxlib/yuv_to_rgb/rgb_rows_table.h"

#include <immintrin.h>

namespace fxlib {
namespace {
namespace rgb_avx2 {

using detail::alpha_source;
using detail::chroma_layout;
using detail::row_set;
using rgb_sse41::one_row;

// The pair of every pixel in lane order: low half pairs 0,0,1,1,4,4,5,5, high half 2,2,3,3,6,6,7,7.
inline __m256i spread_pairs8(__m128i pairs)
{
    const __m256i both = _mm256_broadcastsi128_si256(pairs);
    return _mm256_shuffle_epi8(both, _mm256_setr_epi8(0, 1, 0, 1, 2, 3, 2, 3, 8, 9, 8, 9, 10, 11, 10, 11,  //
                                                      4, 5, 4, 5, 6, 7, 6, 7, 12, 13, 12, 13, 14, 15, 14, 15));
}

// 16 bytes of a row (luma or alpha) widened to 16-bit lanes in lane order.
inline __m256i widen16(const uint8_t* p)
{
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    return _mm256_cvtepu8_epi16(
        _mm_shuffle_epi8(bytes, _mm_setr_epi8(0, 1, 2, 3, 8, 9, 10, 11, 4, 5, 6, 7, 12, 13, 14, 15)));
}

struct chroma_terms {
    __m256i r, g, b;
};

template <rgb_matrix M>
inline chroma_terms terms_of(__m256i cbcr)
{
    constexpr rgb_coefficients k = coefficients_of(M);
    const __m256i c = _mm256_xor_si256(cbcr, _mm256_set1_epi8(char(0x80)));
    chroma_terms t;
    t.r = _mm256_maddubs_epi16(_mm256_set1_epi16(int16_t(k.r_from_cr << 8)), c);
    t.g = _mm256_maddubs_epi16(_mm256_set1_epi16(int16_t(k.g_from_cb | k.g_from_cr << 8)), c);
    t.b = _mm256_maddubs_epi16(_mm256_set1_epi16(int16_t(k.b_from_cb)), c);
    return t;
}

// floor(x / 64) as the high half of x x 1024: the same value as an
// arithmetic shift by 6, on the multiply units, which the shuffles leave idle.
inline __m256i floor_div64(__m256i x) { return _mm256_mulhi_epi16(x, _mm256_set1_epi16(1024)); }

template <rgb_order O>
inline void emit16(__m256i luma16, __m256i alpha16, const chroma_terms& t, uint8_t* out)
{
    // 74 x Y as a byte multiply-add of (Y, 0) with (74, 0): one multiply,
    // where a constant 16-bit product would be rewritten into shifts and adds.
    const __m256i y = _mm256_sub_epi16(_mm256_maddubs_epi16(luma16, _mm256_set1_epi16(rgb_luma_scale)),
                                       _mm256_set1_epi16(rgb_luma_offset));
    const __m256i r = floor_div64(_mm256_add_epi16(y, t.r));
    const __m256i g = floor_div64(_mm256_sub_epi16(y, t.g));
    const __m256i b = floor_div64(_mm256_adds_epi16(y, t.b));
    const __m256i first_third = O == rgb_order::bgra ? _mm256_packus_epi16(b, r) : _mm256_packus_epi16(r, b);
    const __m256i green_alpha = _mm256_packus_epi16(g, alpha16);
    const __m256i fg = _mm256_unpacklo_epi8(first_third, green_alpha);
    const __m256i ta = _mm256_unpackhi_epi8(first_third, green_alpha);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_unpacklo_epi16(fg, ta));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 32), _mm256_unpackhi_epi16(fg, ta));
}

template <chroma_layout C, rgb_matrix M, rgb_order O, alpha_source A>
inline void group8(const one_row& r, int64_t k)
{
    const chroma_terms t = terms_of<M>(spread_pairs8(rgb_sse41::load_pairs8<C>(r, k)));
    const __m256i alpha = A == alpha_source::plane ? widen16(r.a + 2 * k) : _mm256_set1_epi16(255);
    emit16<O>(widen16(r.y + 2 * k), alpha, t, r.d + 8 * k);
}

// One row at a time, its pointers in registers, as in the SSE4.1 unit.
template <chroma_layout C, rgb_matrix M, rgb_order O, alpha_source A, bool AlignedStore>
inline void convert_row(const one_row r)
{
    int64_t k = 0;
    for (; k + 8 <= r.pairs; k += 8) group8<C, M, O, A>(r, k);
    if (k + 4 <= r.pairs) {
        rgb_sse41::group4<C, M, O, A, AlignedStore>(r, k);
        k += 4;
    }
    for (; k < r.pairs; ++k) rgb_sse41::single_pair<C, M, O, A>(r, k);
}

}  // namespace rgb_avx2

template <detail::chroma_layout C, rgb_matrix M, rgb_order O, detail::alpha_source A, bool S>
struct avx2_rows {
    static void convert(const detail::row_set& r)
    {
        for (int row = 0; row < r.rows; ++row) rgb_avx2::convert_row<C, M, O, A, S>(rgb_sse41::row_of(r, row));
    }
};

constexpr auto avx2_table = rgb_rows_table<avx2_rows>(std::make_integer_sequence<int, detail::rgb_rows_count>());

}  // namespace

namespace detail {

row_fn rgb_rows_avx2(const rgb_rows_key& key) { return avx2_table[size_t(rgb_rows_index(key))]; }

}  // namespace detail
}  // namespace fxlib
