#pragma once
// The interior forms of the block loaders on vectors, written once and
// compiled in each instruction-set unit (block_loaders_sse41.cpp,
// block_loaders_avx2.cpp). Included only by those units.
//
// Each loader reads every source line of its part once and spreads it over
// the rows of all the blocks it feeds, where the reference form gathers
// block by block; the blocks then go through the row's transform and
// finishing in the reference's order, so the reference records follow the
// same layout. The samples are the reference's: the rounded average of a
// 4:2:0 line pair taken on the source values (for words, (a + b + 1) >> 6 is
// the rounded halving followed by the shift by 5).
#include <smmintrin.h>
#if defined(__AVX2__)
#include <immintrin.h>
#endif

#include <cstdint>

#include "codec/vantrel/fast_encoder/block_loaders.h"
#include "codec/vantrel/frame/kernel_context.h"

namespace vantrel::loader_vector {
namespace {

// Every function here has internal linkage, so that one unit's encoding
// never serves another.
using i16 = std::int16_t;

enum class e_source : std::uint8_t { uyvy, yuy2, p216, a8, pa16, nv12, nv16, nv24 };
enum class e_part : std::uint8_t { luma, chroma420, chroma422, chroma444, alpha_dct };

// The staging rows of every block of the macroblock, by block number.
struct staging {
    alignas(32) i16 rows[16][64];
    i16* row(unsigned block, int r) { return rows[block] + 8 * r; }
};

inline __m128i load(const std::uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void store(i16* p, __m128i v) { _mm_store_si128(reinterpret_cast<__m128i*>(p), v); }
inline const std::uint8_t* line_of(const std::uint8_t* plane, std::int32_t stride, int y)
{
    return plane + std::ptrdiff_t(y) * stride;
}

// The chroma bytes of eight packed pairs (32 bytes at p, or the rounded
// average of two such lines): Cb0..7 in the low eight bytes, Cr0..7 above.
template <e_source S>
inline __m128i packed_chroma_bytes(__m128i a, __m128i b)
{
    constexpr char cb = S == e_source::uyvy ? 0 : 1;
    const __m128i pick = _mm_setr_epi8(cb, cb + 4, cb + 8, cb + 12, cb + 2, cb + 6, cb + 10, cb + 14, -1, -1, -1, -1, -1,
                                       -1, -1, -1);
    // [Cb0-3 Cr0-3] and [Cb4-7 Cr4-7], interleaved by 32-bit groups.
    return _mm_unpacklo_epi32(_mm_shuffle_epi8(a, pick), _mm_shuffle_epi8(b, pick));
}

// Words Cb (chroma 0) or Cr (1) of eight P216 pairs (32 bytes at p).
inline __m128i p216_chroma_words(__m128i a, __m128i b, int chroma)
{
    if (chroma == 0) {
        const __m128i low = _mm_set1_epi32(0xFFFF);
        return _mm_packus_epi32(_mm_and_si128(a, low), _mm_and_si128(b, low));
    }
    return _mm_packus_epi32(_mm_srli_epi32(a, 16), _mm_srli_epi32(b, 16));
}

// Luma: lines 0 to 7 feed blocks 0 (left) and 2 (right), lines 8 to 15
// blocks 1 and 3; alpha blocks 12, 14, 13, 15 alike.
template <e_source S, e_part P>
inline void gather_luma_like(const kernel_context& k, staging& s)
{
    constexpr unsigned first = P == e_part::alpha_dct ? 12 : 0;
    const std::uint8_t* plane = P == e_part::alpha_dct ? k.alpha_plane : k.plane0;
    const std::int32_t stride = P == e_part::alpha_dct ? k.alpha_stride : k.stride0;
    for (int y = 0; y < 16; ++y) {
        const std::uint8_t* p = line_of(plane, stride, y);
        const unsigned left = first + (y >= 8 ? 1 : 0), right = left + 2;
        const int r = y & 7;
        __m128i l, h;
        if constexpr (S == e_source::uyvy || S == e_source::yuy2) {
#if defined(__AVX2__)
            const __m256i px = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
            const __m256i v = S == e_source::uyvy ? _mm256_srli_epi16(px, 8) : _mm256_and_si256(px, _mm256_set1_epi16(0xFF));
            const __m256i scaled = _mm256_slli_epi16(v, 3);
            l = _mm256_castsi256_si128(scaled);
            h = _mm256_extracti128_si256(scaled, 1);
#else
            const __m128i a = load(p), b = load(p + 16);
            const __m128i bytes = _mm_set1_epi16(0xFF);
            l = _mm_slli_epi16(S == e_source::uyvy ? _mm_srli_epi16(a, 8) : _mm_and_si128(a, bytes), 3);
            h = _mm_slli_epi16(S == e_source::uyvy ? _mm_srli_epi16(b, 8) : _mm_and_si128(b, bytes), 3);
#endif
        } else if constexpr (S == e_source::a8 || S == e_source::nv12 || S == e_source::nv16 || S == e_source::nv24) {
            const __m128i a = load(p);
            l = _mm_slli_epi16(_mm_cvtepu8_epi16(a), 3);
            h = _mm_slli_epi16(_mm_cvtepu8_epi16(_mm_srli_si128(a, 8)), 3);
        } else {
            l = _mm_srli_epi16(load(p), 5);
            h = _mm_srli_epi16(load(p + 16), 5);
        }
        store(s.row(left, r), l);
        store(s.row(right, r), h);
    }
}

// Chroma of one line (or line pair) as words: Cb and Cr of the eight pairs.
template <e_source S, bool Average>
inline void chroma_line(const kernel_context& k, int y, __m128i& cb, __m128i& cr)
{
    if constexpr (S == e_source::p216) {
        const std::uint8_t* p = line_of(k.plane1, k.stride1, y);
        __m128i a = load(p), b = load(p + 16);
        if constexpr (Average) {
            const std::uint8_t* q = p + k.stride1;
            a = _mm_avg_epu16(a, load(q));
            b = _mm_avg_epu16(b, load(q + 16));
        }
        cb = _mm_srli_epi16(p216_chroma_words(a, b, 0), 5);
        cr = _mm_srli_epi16(p216_chroma_words(a, b, 1), 5);
    } else {
        const std::uint8_t* p = line_of(k.plane0, k.stride0, y);
        __m128i a = load(p), b = load(p + 16);
        if constexpr (Average) {
            const std::uint8_t* q = p + k.stride0;
            a = _mm_avg_epu8(a, load(q));
            b = _mm_avg_epu8(b, load(q + 16));
        }
        const __m128i bytes = packed_chroma_bytes<S>(a, b);
        cb = _mm_slli_epi16(_mm_cvtepu8_epi16(bytes), 3);
        cr = _mm_slli_epi16(_mm_cvtepu8_epi16(_mm_srli_si128(bytes, 8)), 3);
    }
}

// Each of eight chroma words widened to two columns: words 0-3 (left half)
// or 4-7 (right half).
inline __m128i widen_low(__m128i v) { return _mm_unpacklo_epi16(v, v); }
inline __m128i widen_high(__m128i v) { return _mm_unpackhi_epi16(v, v); }

template <e_source S, e_part P>
inline void gather_chroma(const kernel_context& k, staging& s)
{
    if constexpr (P == e_part::chroma420) {
        for (int r = 0; r < 8; ++r) {
            __m128i cb, cr;
            chroma_line<S, true>(k, 2 * r, cb, cr);
            store(s.row(4, r), cb);
            store(s.row(6, r), cr);
        }
    } else {
        for (int y = 0; y < 16; ++y) {
            __m128i cb, cr;
            chroma_line<S, false>(k, y, cb, cr);
            const unsigned lower = y >= 8 ? 1 : 0;
            const int r = y & 7;
            if constexpr (P == e_part::chroma422) {
                store(s.row(4 + lower, r), cb);
                store(s.row(6 + lower, r), cr);
            } else {
                store(s.row(4 + lower, r), widen_low(cb));
                store(s.row(6 + lower, r), widen_low(cr));
                store(s.row(8 + lower, r), widen_high(cb));
                store(s.row(10 + lower, r), widen_high(cr));
            }
        }
    }
}

// Cb and Cr of eight Cb,Cr byte pairs as words on the transform's scale.
inline void pair_words(__m128i pairs, __m128i& cb, __m128i& cr)
{
    cb = _mm_slli_epi16(_mm_and_si128(pairs, _mm_set1_epi16(0xFF)), 3);
    cr = _mm_slli_epi16(_mm_srli_epi16(pairs, 8), 3);
}

// The same of the even pixels of sixteen NV24 pairs (a: pixels 0 to 7, b:
// 8 to 15).
inline void even_pair_words(__m128i a, __m128i b, __m128i& cb, __m128i& cr)
{
    const __m128i low = _mm_set1_epi32(0xFF);
    cb = _mm_slli_epi16(_mm_packus_epi32(_mm_and_si128(a, low), _mm_and_si128(b, low)), 3);
    cr = _mm_slli_epi16(_mm_packus_epi32(_mm_and_si128(_mm_srli_epi32(a, 8), low), _mm_and_si128(_mm_srli_epi32(b, 8), low)), 3);
}

// Two-plane 8-bit chroma in a coded form: NV12's line k serves coded 4:2:0
// line k and picture lines 2k and 2k + 1; NV16's and NV24's line pairs are
// averaged (on bytes, as the reference rounds) for 4:2:0; NV24 gives its
// even pixels to 4:2:0 and 4:2:2.
template <e_source S, e_part P>
inline void gather_nv_chroma(const kernel_context& k, staging& s)
{
    const auto line = [&](int row) { return line_of(k.plane1, k.stride1, row); };
    if constexpr (P == e_part::chroma420) {
        for (int r = 0; r < 8; ++r) {
            __m128i cb, cr;
            if constexpr (S == e_source::nv12) {
                pair_words(load(line(r)), cb, cr);
            } else {
                const std::uint8_t *p = line(2 * r), *q = line(2 * r + 1);
                if constexpr (S == e_source::nv16) pair_words(_mm_avg_epu8(load(p), load(q)), cb, cr);
                else even_pair_words(_mm_avg_epu8(load(p), load(q)), _mm_avg_epu8(load(p + 16), load(q + 16)), cb, cr);
            }
            store(s.row(4, r), cb);
            store(s.row(6, r), cr);
        }
    } else {
        for (int y = 0; y < 16; ++y) {
            const std::uint8_t* p = line(S == e_source::nv12 ? y / 2 : y);
            const unsigned lower = y >= 8 ? 1 : 0;
            const int r = y & 7;
            __m128i cb, cr;
            if constexpr (S == e_source::nv24 && P == e_part::chroma422) {
                even_pair_words(load(p), load(p + 16), cb, cr);
            } else {
                pair_words(load(p), cb, cr);
            }
            if constexpr (P == e_part::chroma422) {
                store(s.row(4 + lower, r), cb);
                store(s.row(6 + lower, r), cr);
            } else if constexpr (S == e_source::nv24) {
                store(s.row(4 + lower, r), cb);
                store(s.row(6 + lower, r), cr);
                pair_words(load(p + 16), cb, cr);
                store(s.row(8 + lower, r), cb);
                store(s.row(10 + lower, r), cr);
            } else {
                store(s.row(4 + lower, r), widen_low(cb));
                store(s.row(6 + lower, r), widen_low(cr));
                store(s.row(8 + lower, r), widen_high(cb));
                store(s.row(10 + lower, r), widen_high(cr));
            }
        }
    }
}

template <e_source S, e_part P>
void load_full(kernel_context& k)
{
    staging s;
    constexpr bool two_plane = S == e_source::nv12 || S == e_source::nv16 || S == e_source::nv24;
    if constexpr (P == e_part::luma || P == e_part::alpha_dct) gather_luma_like<S, P>(k, s);
    else if constexpr (two_plane) gather_nv_chroma<S, P>(k, s);
    else gather_chroma<S, P>(k, s);
    // The reference's coding order of the part's blocks and their predictors.
    constexpr unsigned luma_order[] = {0, 2, 1, 3}, alpha_order[] = {12, 14, 13, 15};
    constexpr unsigned c420_order[] = {4, 6}, c422_order[] = {4, 6, 5, 7}, c444_order[] = {4, 6, 5, 7, 8, 10, 9, 11};
    const auto code = [&](unsigned block, unsigned component) {
        const std::uint64_t zeros = k.transform_kernel(k, s.rows[block], kernel_block(k, block));
        finish_block(k, block, component, zeros);
    };
    if constexpr (P == e_part::luma)
        for (unsigned b : luma_order) code(b, 0);
    else if constexpr (P == e_part::alpha_dct)
        for (unsigned b : alpha_order) code(b, 3);
    else if constexpr (P == e_part::chroma420)
        for (unsigned b : c420_order) code(b, b == 4 ? 1 : 2);
    else if constexpr (P == e_part::chroma422)
        for (unsigned b : c422_order) code(b, (b & 2) ? 2 : 1);
    else
        for (unsigned b : c444_order) code(b, (b & 2) ? 2 : 1);
}

// The run-coded alpha buffer of an interior macroblock: the plane's bytes
// or the words' high bytes, 16 lines of 16.
template <e_source S>
void load_alpha_buffer_full(kernel_context& k)
{
    for (int y = 0; y < 16; ++y) {
        const std::uint8_t* p = line_of(k.alpha_plane, k.alpha_stride, y);
        __m128i v;
        if constexpr (S == e_source::a8) v = load(p);
        else v = _mm_packus_epi16(_mm_srli_epi16(load(p), 8), _mm_srli_epi16(load(p + 16), 8));
        _mm_store_si128(reinterpret_cast<__m128i*>(k.alpha_buffer.data() + 16 * y), v);
    }
}

// A form whose interior entry is the vector loader and whose edge entries
// are the reference's.
inline block_loader_forms with_full(const block_loader_forms& reference, block_loader full)
{
    return {full, reference.right, reference.bottom, reference.corner};
}

inline block_loader_table make_table()
{
    using S = e_source;
    using P = e_part;
    return {with_full(load_blocks_uyvy_luma, load_full<S::uyvy, P::luma>),
            with_full(load_blocks_yuy2_luma, load_full<S::yuy2, P::luma>),
            with_full(load_blocks_p216_luma, load_full<S::p216, P::luma>),
            with_full(load_blocks_uyvy_chroma420, load_full<S::uyvy, P::chroma420>),
            with_full(load_blocks_uyvy_chroma422, load_full<S::uyvy, P::chroma422>),
            with_full(load_blocks_uyvy_chroma444, load_full<S::uyvy, P::chroma444>),
            with_full(load_blocks_yuy2_chroma420, load_full<S::yuy2, P::chroma420>),
            with_full(load_blocks_yuy2_chroma422, load_full<S::yuy2, P::chroma422>),
            with_full(load_blocks_yuy2_chroma444, load_full<S::yuy2, P::chroma444>),
            with_full(load_blocks_p216_chroma420, load_full<S::p216, P::chroma420>),
            with_full(load_blocks_p216_chroma422, load_full<S::p216, P::chroma422>),
            with_full(load_blocks_p216_chroma444, load_full<S::p216, P::chroma444>),
            with_full(load_blocks_a8_alphadct, load_full<S::a8, P::alpha_dct>),
            with_full(load_blocks_pa16_alphadct, load_full<S::pa16, P::alpha_dct>),
            with_full(load_blocks_a8_alpha, load_alpha_buffer_full<S::a8>),
            with_full(load_blocks_pa16_alpha, load_alpha_buffer_full<S::pa16>),
            with_full(load_blocks_nv_luma, load_full<S::nv12, P::luma>),
            with_full(load_blocks_nv12_chroma420, load_full<S::nv12, P::chroma420>),
            with_full(load_blocks_nv12_chroma422, load_full<S::nv12, P::chroma422>),
            with_full(load_blocks_nv12_chroma444, load_full<S::nv12, P::chroma444>),
            with_full(load_blocks_nv16_chroma420, load_full<S::nv16, P::chroma420>),
            with_full(load_blocks_nv16_chroma422, load_full<S::nv16, P::chroma422>),
            with_full(load_blocks_nv16_chroma444, load_full<S::nv16, P::chroma444>),
            with_full(load_blocks_nv24_chroma420, load_full<S::nv24, P::chroma420>),
            with_full(load_blocks_nv24_chroma422, load_full<S::nv24, P::chroma422>),
            with_full(load_blocks_nv24_chroma444, load_full<S::nv24, P::chroma444>)};
}

}  // namespace
}  // namespace vantrel::loader_vector
