// The block readers in 256-bit registers, for every input format. Two blocks
// side by side go through the key together (sixteen chroma samples), and all
// eight rows of a block pair are summed in registers, so each picture byte is
// loaded once and no per-column sums go through memory. Compiled with AVX2
// and run only when the processor and the operating system support it.
#include <immintrin.h>

#include <cstdint>

#include "vision/block_reader.h"
#include "vision/chroma_fetch.h"
#include "vision/wide_block_reader.h"

namespace Zurudezave::Optic::detail {

namespace {

// Where a format's chroma rows start: the plane (or, for three planes, the
// two planes) that the key reads, first row and stride in bytes.
struct chroma_planes {
    const std::uint8_t* first;
    std::ptrdiff_t stride;
    const std::uint8_t* second;  // the Cr plane of three-plane input, else the first again (unread)
    std::ptrdiff_t second_stride;
};

const std::uint8_t* bytes(const void* p) { return static_cast<const std::uint8_t*>(p); }

chroma_planes planes_of(const fetch_packed_422& f) { return {bytes(f.data), f.stride, bytes(f.data), f.stride}; }
chroma_planes planes_of(const fetch_bgra& f) { return {bytes(f.data), f.stride, bytes(f.data), f.stride}; }
chroma_planes planes_of(const fetch_ycbcra& f) { return {bytes(f.data), f.stride, bytes(f.data), f.stride}; }
chroma_planes planes_of(const fetch_two_plane_420& f)
{
    return {bytes(f.chroma), f.chroma_stride, bytes(f.chroma), f.chroma_stride};
}
chroma_planes planes_of(const fetch_three_plane_420& f) { return {bytes(f.cb), f.cb_stride, bytes(f.cr), f.cr_stride}; }

// The eight chroma samples of one block in one row (row points at the
// block's first byte), as (Cb, Cr) words: samples 0..3 in the low half of the
// register, 4..7 in the high half. Every load stays inside the block's own
// bytes of the row.
__m256i load_chroma(const fetch_packed_422&, const std::uint8_t* row, const std::uint8_t*)
{
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row));
    return _mm256_and_si256(v, _mm256_set1_epi32(0x00FF00FF));
}

__m256i load_chroma(const fetch_bgra&, const std::uint8_t* row, const std::uint8_t*)
{
    const __m256i cb_w = _mm256_setr_epi16(112, -87, -26, 129, 112, -87, -26, 129, 112, -87, -26, 129, 112, -87,
                                           -26, 129);
    const __m256i cr_w = _mm256_setr_epi16(-10, -102, 112, 129, -10, -102, 112, 129, -10, -102, 112, 129, -10,
                                           -102, 112, 129);
    const __m256i zero = _mm256_setzero_si256();
    __m256i px = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row));
    px = _mm256_or_si256(px, _mm256_set1_epi32(static_cast<int>(0xFF000000u)));
    // Per half: pixels 0, 1 and 2, 3 of its four; the pair sums come back in pixel order.
    const __m256i lo = _mm256_unpacklo_epi8(px, zero);
    const __m256i hi = _mm256_unpackhi_epi8(px, zero);
    const __m256i cb =
        _mm256_srai_epi32(_mm256_hadd_epi32(_mm256_madd_epi16(lo, cb_w), _mm256_madd_epi16(hi, cb_w)), 8);
    const __m256i cr =
        _mm256_srai_epi32(_mm256_hadd_epi32(_mm256_madd_epi16(lo, cr_w), _mm256_madd_epi16(hi, cr_w)), 8);
    return _mm256_or_si256(cb, _mm256_slli_epi32(cr, 16));
}

__m256i load_chroma(const fetch_ycbcra&, const std::uint8_t* row, const std::uint8_t*)
{
    const __m256i pick = _mm256_setr_epi8(1, -1, 2, -1, 5, -1, 6, -1, 9, -1, 10, -1, 13, -1, 14, -1, 1, -1, 2, -1, 5,
                                          -1, 6, -1, 9, -1, 10, -1, 13, -1, 14, -1);
    return _mm256_shuffle_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(row)), pick);
}

__m256i load_chroma(const fetch_two_plane_420&, const std::uint8_t* row, const std::uint8_t*)
{
    return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row)));
}

__m256i load_chroma(const fetch_three_plane_420&, const std::uint8_t* cb, const std::uint8_t* cr)
{
    const __m128i b = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(cb));
    const __m128i r = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(cr));
    return _mm256_cvtepu8_epi16(_mm_unpacklo_epi8(b, r));
}

template <typename Fetch>
constexpr int chroma_bytes_per_block = 32;
template <>
constexpr int chroma_bytes_per_block<fetch_two_plane_420> = 16;
template <>
constexpr int chroma_bytes_per_block<fetch_three_plane_420> = 8;

struct wide_key {
    __m256i reference, gain, offset;
};

// The key of two blocks' samples: the weights of block a in lanes 0..3 and
// 8..11, those of block b in lanes 4..7 and 12..15 (the packing order).
__m256i key_weights_pair(const wide_key& key, __m256i a, __m256i b)
{
    const __m256i ones = _mm256_set1_epi16(1);
    const __m256i limit = _mm256_set1_epi16(255);
    const __m256i da = _mm256_madd_epi16(_mm256_abs_epi16(_mm256_sub_epi16(a, key.reference)), ones);
    const __m256i db = _mm256_madd_epi16(_mm256_abs_epi16(_mm256_sub_epi16(b, key.reference)), ones);
    const __m256i d = _mm256_min_epi16(_mm256_packs_epi32(da, db), limit);
    const __m256i t = _mm256_mulhi_epu16(_mm256_slli_epi16(d, 8), key.gain);
    return _mm256_min_epu16(_mm256_subs_epu16(key.offset, t), limit);
}

// Packing order to block order: block a in the low half, block b in the high half.
__m256i blocks_apart(__m256i v) { return _mm256_permute4x64_epi64(v, 0xD8); }

// How far ahead of the block pair being read each of its rows is
// prefetched; at the end of a block row the prefetch moves on to the rows of
// the next one, which the hardware would otherwise start to fetch late.
constexpr int prefetch_distance = 512;

template <typename Fetch, bool Preview>
void read_blocks_wide(const Fetch& fetch, moments_type* grid, std::ptrdiff_t grid_stride, int blocks_across,
                      int blocks_down, const key_vectors& key128)
{
    constexpr int xs = Fetch::x_step;
    constexpr int ys = Fetch::y_step;
    constexpr int block_bytes = chroma_bytes_per_block<Fetch>;
    using ox = sample_offsets<xs>;
    const wide_key key{_mm256_broadcastsi128_si256(key128.reference), _mm256_broadcastsi128_si256(key128.gain),
                       _mm256_broadcastsi128_si256(key128.offset)};
    const __m256i ones = _mm256_set1_epi16(1);
    const __m256i x_i = _mm256_setr_epi16(ox::x(0), ox::x(1), ox::x(2), ox::x(3), ox::x(4), ox::x(5), ox::x(6),
                                          ox::x(7), ox::x(0), ox::x(1), ox::x(2), ox::x(3), ox::x(4), ox::x(5),
                                          ox::x(6), ox::x(7));
    const __m256i x_ii = _mm256_setr_epi16(ox::xx(0), ox::xx(1), ox::xx(2), ox::xx(3), ox::xx(4), ox::xx(5),
                                           ox::xx(6), ox::xx(7), ox::xx(0), ox::xx(1), ox::xx(2), ox::xx(3),
                                           ox::xx(4), ox::xx(5), ox::xx(6), ox::xx(7));
    const chroma_planes planes = planes_of(fetch);
    const std::ptrdiff_t st = planes.stride, st2 = planes.second_stride;
    const std::ptrdiff_t span = static_cast<std::ptrdiff_t>(block_bytes) * blocks_across;

    for (int by = 0; by < blocks_down; ++by) {
        auto* cells = reinterpret_cast<moments_type*>(reinterpret_cast<unsigned char*>(grid) + by * grid_stride);
        const float y0 = static_cast<float>(8 * ys * by);
        const std::uint8_t* const first = planes.first + 8 * by * st;
        const std::uint8_t* const second = planes.second + 8 * by * st2;
        const bool has_next = by + 1 < blocks_down;

        for (int bx = 0; bx < blocks_across; bx += 2) {
            // A lone last block goes through as both halves; its copy is dropped.
            const int bb = bx + 1 < blocks_across ? bx + 1 : bx;
            const std::uint8_t* const pa = first + block_bytes * bx;
            const std::uint8_t* const pb = first + block_bytes * bb;
            const std::uint8_t* const qa = second + block_bytes * bx;
            const std::uint8_t* const qb = second + block_bytes * bb;
            const std::ptrdiff_t ahead = block_bytes * bx + prefetch_distance;
            const std::uint8_t* const pf = ahead < span ? pa + prefetch_distance
                                                        : (has_next ? first + 8 * st + (ahead - span) : pa);

            // Per column, over the rows l = 0..7 with p(l) the running sum of
            // the weights: s = p(7) = sum w, u = sum of p(0..6) = sum (7 - l) w,
            // v = sum over l < 7 of the running u = sum (7 - l)(8 - l)/2 w.
            // All stay exact in 16 bits (at most 2040, 7140 and 21420).
            __m256i s = _mm256_setzero_si256(), u = s, v = s;
#pragma GCC unroll 8
            for (int l = 0; l < 8; ++l) {
                _mm_prefetch(reinterpret_cast<const char*>(pf + l * st), _MM_HINT_T0);
                const __m256i w = key_weights_pair(key, load_chroma(fetch, pa + l * st, qa + l * st2),
                                                   load_chroma(fetch, pb + l * st, qb + l * st2));
                if constexpr (Preview) {
                    alignas(32) std::uint16_t weights[16];
                    _mm256_store_si256(reinterpret_cast<__m256i*>(weights), blocks_apart(w));
                    const typename Fetch::rows_type row = fetch.rows(8 * by + l);
                    fetch.preview(row, bx, weights);
                    if (bb != bx) fetch.preview(row, bb, weights + 8);
                }
                s = _mm256_add_epi16(s, w);
                if (l < 7) {
                    u = _mm256_add_epi16(u, s);
                    v = _mm256_add_epi16(v, u);
                }
            }
            s = blocks_apart(s);
            u = blocks_apart(u);
            v = blocks_apart(v);
            // Per half: (sum s, sum x s, sum x^2 s, sum u) and (sum x u, sum v).
            const __m256i a =
                _mm256_hadd_epi32(_mm256_hadd_epi32(_mm256_madd_epi16(s, ones), _mm256_madd_epi16(s, x_i)),
                                  _mm256_hadd_epi32(_mm256_madd_epi16(s, x_ii), _mm256_madd_epi16(u, ones)));
            const __m256i b = _mm256_hadd_epi32(
                _mm256_hadd_epi32(_mm256_madd_epi16(u, x_i), _mm256_madd_epi16(v, ones)), _mm256_setzero_si256());
            alignas(32) std::int32_t r[2][8];
            _mm256_store_si256(reinterpret_cast<__m256i*>(r[0]), a);
            _mm256_store_si256(reinterpret_cast<__m256i*>(r[1]), b);
            for (int half = 0; half < (bb != bx ? 2 : 1); ++half) {
                const std::int32_t S = r[0][4 * half], Sx = r[0][4 * half + 1], Sxx = r[0][4 * half + 2];
                const std::int32_t U = r[0][4 * half + 3], XU = r[1][4 * half], V = r[1][4 * half + 1];
                // Back to the row offsets l: sum l w = 7 S - U, sum l^2 w =
                // 2 V - 56 S + 15 sum l w; then j = y_step * l.
                const std::int32_t Sl = 7 * S - U;
                const block_sums sums{S, Sx, ys * Sl, Sxx, ys * ys * (2 * V - 56 * S + 15 * Sl), ys * (7 * Sx - XU)};
                const int block = bx + half;
                write_cell(cells[block], sums, static_cast<float>(8 * xs * block), y0);
            }
        }
    }
}

template <typename Fetch>
void run(const Fetch& fetch, bool preview, moments_type* grid, std::ptrdiff_t grid_stride, int across, int down,
         const key_vectors& key)
{
    if (preview) read_blocks_wide<Fetch, true>(fetch, grid, grid_stride, across, down, key);
    else read_blocks_wide<Fetch, false>(fetch, grid, grid_stride, across, down, key);
}

}  // namespace

void read_blocks_avx2(e_reader_input input, const plane_ref* planes, bool preview, moments_type* grid,
                      std::ptrdiff_t grid_stride, int blocks_across, int blocks_down, const key_vectors& key)
{
    const plane_ref& p0 = planes[0];
    switch (input) {
    case e_reader_input::packed_422:
        return run(fetch_packed_422{p0.data, p0.stride}, preview, grid, grid_stride, blocks_across, blocks_down, key);
    case e_reader_input::bgra:
        return run(fetch_bgra{p0.data, p0.stride}, preview, grid, grid_stride, blocks_across, blocks_down, key);
    case e_reader_input::ycbcra:
        return run(fetch_ycbcra{p0.data, p0.stride}, preview, grid, grid_stride, blocks_across, blocks_down, key);
    case e_reader_input::two_plane_420:
        return run(fetch_two_plane_420{p0.data, p0.stride, planes[1].data, planes[1].stride}, preview, grid,
                   grid_stride, blocks_across, blocks_down, key);
    case e_reader_input::three_plane_420:
        return run(fetch_three_plane_420{p0.data, p0.stride, planes[1].data, planes[1].stride, planes[2].data,
                                         planes[2].stride},
                   preview, grid, grid_stride, blocks_across, blocks_down, key);
    }
}

}  // namespace Zurudezave::Optic::detail
