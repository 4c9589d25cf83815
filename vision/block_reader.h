#pragma once
// The block reader, written once for every input format: a chroma fetch policy
// says where the eight chroma samples of one block row come from and how the
// preview writes them back; the reader keys them and sums the block's moments
// in exact integers (per-column sums of w and w*j, a 32-bit sum of w*j^2),
// then converts each block to float once.
//
// A fetch policy offers:
//   x_step, y_step    pixel spacing of the samples across and down
//   rows_type         what one chroma row needs (pointers of every plane)
//   rows(r)           the rows_type of chroma row r
//   load<Aligned>(rows, bx, c0, c1)   samples 0..3 and 4..7 as (Cb, Cr) words
//   preview(rows, bx, w)              writes the key of the eight samples
#include <smmintrin.h>

#include <cstddef>
#include <cstdint>

#include "vision/colour_key.h"
#include "vision/isa_namespace.h"
#include "vision/object_tracking.h"

namespace Zurudezave::Optic::detail {
inline namespace ZAV_OPTIC_ISA_NAMESPACE {

using moments_type = object_tracking::moments_type;

template <int Step>
struct sample_offsets {
    static constexpr std::int16_t x(int k) { return static_cast<std::int16_t>(Step * k); }
    static constexpr std::int16_t xx(int k) { return static_cast<std::int16_t>(Step * k * Step * k); }
};

inline __m128i horizontal_sums(__m128i a, __m128i b, __m128i c, __m128i d)
{
    return _mm_hadd_epi32(_mm_hadd_epi32(a, b), _mm_hadd_epi32(c, d));
}

// The exact integer sums of one block over its block-local offsets.
struct block_sums {
    std::int32_t s, sx, sy, sxx, syy, sxy;
};

// Moves one block's sums to frame coordinates (block origin x0, y0) in its
// cell. Every reader ends here, so all of them give the same floats.
inline void write_cell(moments_type& cell, const block_sums& b, float x0, float y0)
{
    if (b.s == 0) {
        cell.v[0] = cell.v[1] = cell.v[2] = cell.v[3] = 0.0f;
        return;
    }
    const float S = static_cast<float>(b.s), Sx = static_cast<float>(b.sx), Sxx = static_cast<float>(b.sxx);
    const float Sy = static_cast<float>(b.sy), Sxy = static_cast<float>(b.sxy), Syy = static_cast<float>(b.syy);
    cell.v[0] = Sx + S * x0;
    cell.v[1] = Sy + S * y0;
    cell.v[2] = S;
    cell.v[3] = 0.0f;
    cell.v[4] = Sxx + S * (x0 * x0) + 2.0f * Sx * x0;
    cell.v[5] = Syy + S * (y0 * y0) + 2.0f * Sy * y0;
    cell.v[6] = Sxy + S * (x0 * y0) + Sy * x0 + Sx * y0;
    cell.v[7] = 0.0f;
}

// grid points at cell (1, 1); grid_stride in bytes.
template <typename Fetch, bool Preview, bool Aligned>
void read_blocks(const Fetch& fetch, moments_type* grid, std::ptrdiff_t grid_stride, int blocks_across,
                 int blocks_down, const key_vectors& key)
{
    constexpr int xs = Fetch::x_step;
    constexpr int ys = Fetch::y_step;
    using ox = sample_offsets<xs>;
    const __m128i ones = _mm_set1_epi16(1);
    const __m128i x_i = _mm_setr_epi16(ox::x(0), ox::x(1), ox::x(2), ox::x(3), ox::x(4), ox::x(5), ox::x(6), ox::x(7));
    const __m128i x_ii =
        _mm_setr_epi16(ox::xx(0), ox::xx(1), ox::xx(2), ox::xx(3), ox::xx(4), ox::xx(5), ox::xx(6), ox::xx(7));
    // Blocks are walked a chunk of columns at a time, each of the eight rows
    // from left to right, so that the picture is read in long runs of bytes.
    constexpr int chunk = 128;
    __m128i col_w[chunk], col_wj[chunk], sum_wjj[chunk];
    for (int by = 0; by < blocks_down; ++by) {
        auto* cells = reinterpret_cast<moments_type*>(reinterpret_cast<unsigned char*>(grid) + by * grid_stride);
        const float y0 = static_cast<float>(8 * ys * by);
        for (int first = 0; first < blocks_across; first += chunk) {
            const int count = blocks_across - first < chunk ? blocks_across - first : chunk;
            for (int i = 0; i < count; ++i) col_w[i] = col_wj[i] = sum_wjj[i] = _mm_setzero_si128();
            for (int l = 0; l < 8; ++l) {
                const typename Fetch::rows_type row = fetch.rows(8 * by + l);
                const int j = ys * l;
                const __m128i jv = _mm_set1_epi16(static_cast<short>(j));
                const __m128i jjv = _mm_set1_epi16(static_cast<short>(j * j));
                for (int i = 0; i < count; ++i) {
                    __m128i c0, c1;
                    fetch.template load<Aligned>(row, first + i, c0, c1);
                    const __m128i w = key_weights(key, c0, c1);
                    if constexpr (Preview) {
                        alignas(16) std::uint16_t weights[8];
                        _mm_store_si128(reinterpret_cast<__m128i*>(weights), w);
                        fetch.preview(row, first + i, weights);
                    }
                    col_w[i] = _mm_add_epi16(col_w[i], w);
                    col_wj[i] = _mm_add_epi16(col_wj[i], _mm_mullo_epi16(w, jv));
                    sum_wjj[i] = _mm_add_epi32(sum_wjj[i], _mm_madd_epi16(w, jjv));
                }
            }
            for (int i = 0; i < count; ++i) {
                const int bx = first + i;
                const __m128i a = horizontal_sums(_mm_madd_epi16(col_w[i], ones), _mm_madd_epi16(col_w[i], x_i),
                                                  _mm_madd_epi16(col_w[i], x_ii), _mm_madd_epi16(col_wj[i], ones));
                const __m128i b = _mm_hadd_epi32(_mm_hadd_epi32(_mm_madd_epi16(col_wj[i], x_i), sum_wjj[i]),
                                                 _mm_setzero_si128());
                alignas(16) std::int32_t s[8];
                _mm_store_si128(reinterpret_cast<__m128i*>(s), a);
                _mm_store_si128(reinterpret_cast<__m128i*>(s + 4), b);
                const block_sums sums{s[0], s[1], s[3], s[2], s[5], s[4]};
                write_cell(cells[bx], sums, static_cast<float>(8 * xs * bx), y0);
            }
        }
    }
}

}  // namespace ZAV_OPTIC_ISA_NAMESPACE
}  // namespace Zurudezave::Optic::detail
