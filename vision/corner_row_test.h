#pragma once
// The segment test of one row, written once over a vector width: L supplies
// a vector of L::width signed bytes of half-luma, one per pixel. Each
// instruction set's unit instantiates it with its own L.
//
// Steps, each a necessary condition of the next, narrow a row down to its
// corners. An arc of 9 covers position 0 or 8 of the circle, and four
// consecutive even positions (0, 2, .., 14, read cyclically), so:
// 1. every group of L::width pixels is held against positions 0 and 8; most
//    groups stop here, and the ones that pass are noted without a branch;
// 2. each noted group is held against the eight even positions, which gives
//    the few pixels of the group that can still have an arc;
// 3. each of those pixels has the exact test on its sixteen circle lumas
//    gathered into one register, and its strength from the same register.
//    A group left with many pixels has the exact test as a whole instead,
//    on a mask of each circle position over the group.
// Steps 1 and 2 compare extremes rather than each position: a pixel is
// darker than low at all of a set of positions when low is above their
// maximum, and at one of them when low is above their minimum. Rows in which
// most groups stay dense after step 2 (fine checkerboards, dense texture)
// skip it, since it would only delay the whole-group test.
#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#include "vision/corner_row_kernels.h"
#include "vision/isa_namespace.h"

namespace Zurudezave::Optic::corner::detail {

inline namespace ZAV_OPTIC_ISA_NAMESPACE {

struct circle_lumas {
    __m128i circle;  // the sixteen circle lumas in the circle's cyclic order
    __m128i centre;  // the pixel's own luma in every byte
};

// The lumas of the pixel at column x of a frame row: each of the seven rows
// gives its circle lumas from one load of the eight pixels x - 3 .. x + 4.
inline __attribute__((always_inline)) circle_lumas gather_circle(const std::uint8_t* row, std::ptrdiff_t stride, int x)
{
    const std::uint8_t* p = row + 2 * (static_cast<std::ptrdiff_t>(x) - 3);
    auto load = [&](std::ptrdiff_t offset) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + offset)); };
    // The luma of pixel x + dx is byte 2 * dx + 7 of its row's load.
    const __m128i up3 = _mm_setr_epi8(7, 9, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 5);
    const __m128i up2 = _mm_setr_epi8(-1, -1, 11, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 3, -1);
    const __m128i up1 = _mm_setr_epi8(-1, -1, -1, 13, -1, -1, -1, -1, -1, -1, -1, -1, -1, 1, -1, -1);
    const __m128i level = _mm_setr_epi8(-1, -1, -1, -1, 13, -1, -1, -1, -1, -1, -1, -1, 1, -1, -1, -1);
    const __m128i down1 = _mm_setr_epi8(-1, -1, -1, -1, -1, 13, -1, -1, -1, -1, -1, 1, -1, -1, -1, -1);
    const __m128i down2 = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, 11, -1, -1, -1, 3, -1, -1, -1, -1, -1);
    const __m128i down3 = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, 9, 7, 5, -1, -1, -1, -1, -1, -1);
    const __m128i centre_row = load(0);
    __m128i circle = _mm_or_si128(_mm_shuffle_epi8(load(-3 * stride), up3), _mm_shuffle_epi8(load(-2 * stride), up2));
    circle = _mm_or_si128(circle, _mm_or_si128(_mm_shuffle_epi8(load(-stride), up1), _mm_shuffle_epi8(centre_row, level)));
    circle = _mm_or_si128(circle, _mm_or_si128(_mm_shuffle_epi8(load(stride), down1), _mm_shuffle_epi8(load(2 * stride), down2)));
    circle = _mm_or_si128(circle, _mm_shuffle_epi8(load(3 * stride), down3));
    return {circle, _mm_shuffle_epi8(centre_row, _mm_set1_epi8(7))};
}

// Sum of |Y(circle) - Y(centre)| by one sum of absolute differences.
inline __attribute__((always_inline)) int strength_of(const circle_lumas& l)
{
    const __m128i sad = _mm_sad_epu8(l.circle, l.centre);
    return _mm_cvtsi128_si32(sad) + _mm_extract_epi16(sad, 4);
}

// The exact segment test on the gathered lumas, in half-luma against the
// same saturated bounds as the row steps.
inline __attribute__((always_inline)) bool has_arc_of_9(const circle_lumas& l, __m128i lo, __m128i hi)
{
    const __m128i seven_bits = _mm_set1_epi8(0x7F);
    const __m128i h = _mm_and_si128(_mm_srli_epi16(l.circle, 1), seven_bits);
    const __m128i hc = _mm_and_si128(_mm_srli_epi16(l.centre, 1), seven_bits);
    const __m128i low = _mm_subs_epi8(hc, lo), high = _mm_adds_epi8(hc, hi);
    const auto darker = static_cast<std::uint64_t>(_mm_movemask_epi8(_mm_cmpgt_epi8(low, h)));
    const auto brighter = static_cast<std::uint64_t>(_mm_movemask_epi8(_mm_cmpgt_epi8(h, high)));
    // Both directions, each twice over so that an arc may wrap, in one word:
    // bit k of arcs ends up set when bits k .. k + 8 of the word are.
    const std::uint64_t once = darker | (brighter << 32), word = once | (once << 16);
    std::uint64_t arcs = word & (word >> 1);
    arcs &= arcs >> 2;
    arcs &= arcs >> 4;
    arcs &= word >> 8;
    return (arcs & 0x0000FFFF0000FFFFull) != 0;
}

template <typename L>
void fill_row(const scan_frame& f, int y)
{
    std::uint8_t* out = f.ring + static_cast<std::ptrdiff_t>(y % 7) * f.pitch;
    const std::uint8_t* in = f.base + static_cast<std::ptrdiff_t>(y) * f.stride;
    int x = 0;
    // The last whole group reads no further than the row's own pixels.
    for (; x + L::width <= f.xres; x += L::width) L::store(out + x, L::half_luma(in + 2 * x));
    for (; x < f.xres; ++x) out[x] = static_cast<std::uint8_t>(in[2 * x + 1] >> 1);
}

// Step 1: whether any pixel of the group at x is darker than low at position
// 0 or 8, or brighter than high at one of them. above, level and below are
// the half-luma rows y - 3, y and y + 3.
template <typename L>
inline __attribute__((always_inline)) bool pair_passes(const std::uint8_t* above, const std::uint8_t* level,
                                                       const std::uint8_t* below, int x, typename L::vec lo,
                                                       typename L::vec hi)
{
    using vec = typename L::vec;
    const vec centre = L::load(level + x);
    const vec low = L::subs(centre, lo), high = L::adds(centre, hi);
    const vec v0 = L::load(above + x), v8 = L::load(below + x);
    return !L::none(L::either(L::gt(low, L::min(v0, v8)), L::gt(L::max(v0, v8), high)));
}

// Step 2: the pixels of the group at x (bit i for pixel x + i) that are
// darker than low, or brighter than high, at four consecutive even
// positions. rows[d + 3] is the half-luma row y + d.
template <typename L>
inline __attribute__((always_inline)) std::uint32_t even_arc_pixels(const std::uint8_t* const* rows, int x,
                                                                    typename L::vec lo, typename L::vec hi)
{
    using vec = typename L::vec;
    const vec centre = L::load(rows[3] + x);
    const vec low = L::subs(centre, lo), high = L::adds(centre, hi);
    const vec e0 = L::load(rows[0] + x), e1 = L::load(rows[1] + x + 2), e2 = L::load(rows[3] + x + 3),
              e3 = L::load(rows[5] + x + 2), e4 = L::load(rows[6] + x), e5 = L::load(rows[5] + x - 2),
              e6 = L::load(rows[3] + x - 3), e7 = L::load(rows[1] + x - 2);
    // Extremes of neighbouring pairs, then of the eight windows of four.
    const vec a01 = L::max(e0, e1), a12 = L::max(e1, e2), a23 = L::max(e2, e3), a34 = L::max(e3, e4),
              a45 = L::max(e4, e5), a56 = L::max(e5, e6), a67 = L::max(e6, e7), a70 = L::max(e7, e0);
    const vec i01 = L::min(e0, e1), i12 = L::min(e1, e2), i23 = L::min(e2, e3), i34 = L::min(e3, e4),
              i45 = L::min(e4, e5), i56 = L::min(e5, e6), i67 = L::min(e6, e7), i70 = L::min(e7, e0);
    const vec darkest =
        L::min(L::min(L::min(L::max(a01, a23), L::max(a12, a34)), L::min(L::max(a23, a45), L::max(a34, a56))),
               L::min(L::min(L::max(a45, a67), L::max(a56, a70)), L::min(L::max(a67, a01), L::max(a70, a12))));
    const vec brightest =
        L::max(L::max(L::max(L::min(i01, i23), L::min(i12, i34)), L::max(L::min(i23, i45), L::min(i34, i56))),
               L::max(L::max(L::min(i45, i67), L::min(i56, i70)), L::max(L::min(i67, i01), L::min(i70, i12))));
    return L::bits(L::either(L::gt(low, darkest), L::gt(brightest, high)));
}

// The circle of radius 3 in cyclic order, (dx, dy).
constexpr int g_circle[16][2] = {{0, -3}, {1, -3}, {2, -2}, {3, -1}, {3, 0},  {3, 1},  {2, 2},  {1, 3},
                                 {0, 3},  {-1, 3}, {-2, 2}, {-3, 1}, {-3, 0}, {-3, -1}, {-2, -2}, {-1, -3}};

// The exact test of a whole group at x at once: a mask of each circle
// position over the group, darker flags in the low half of the word and
// brighter flags in the high half, and the eight stages of the rejection
// cascade on them, which together are exactly the arc of 9. The positions
// are made two at a time as the stages need them, and the group stops as
// soon as no pixel can still pass. Bit i of the result is pixel x + i.
template <typename L>
__attribute__((noinline)) std::uint32_t group_arcs(const std::uint8_t* const* rows, int x, typename L::vec lo,
                                                   typename L::vec hi)
{
    using vec = typename L::vec;
    const vec centre = L::load(rows[3] + x);
    const vec low = L::subs(centre, lo), high = L::adds(centre, hi);
    std::uint64_t c[16];
    auto one = [&](int k) __attribute__((always_inline)) {
        const vec v = L::load(rows[3 + g_circle[k][1]] + x + g_circle[k][0]);
        c[k] = L::bits(L::gt(low, v)) | (static_cast<std::uint64_t>(L::bits(L::gt(v, high))) << 32);
    };
    auto pair = [&](int k) __attribute__((always_inline)) {
        one(k);
        one(k + 8);
    };
    pair(0);
    pair(1);
    pair(2);
    pair(3);
    std::uint64_t r = (c[0] | c[8]) & ((c[0] & c[1]) | (c[8] & c[9])) & ((c[1] & c[2]) | (c[9] & c[10])) &
                      ((c[2] & c[3]) | (c[10] & c[11]));
    if (r == 0) return 0;
    pair(4);
    pair(5);
    r &= ((c[2] | c[8]) & c[3] & c[4]) | ((c[10] | c[0]) & c[11] & c[12]);
    r &= (((c[0] & c[1]) | (c[10] & c[11])) & c[12] & c[13]) | (((c[2] & c[3]) | (c[8] & c[9])) & c[4] & c[5]);
    if (r == 0) return 0;
    pair(6);
    r &= (((c[0] & c[1] & c[2]) | (c[10] & c[11] & c[12])) & c[13] & c[14]) |
         (((c[2] & c[3] & c[4]) | (c[8] & c[9] & c[10])) & c[5] & c[6]);
    if (r == 0) return 0;
    pair(7);
    r &= (c[15] & ((((c[1] & c[2] & c[3]) | (c[11] & c[12] & c[13])) & c[14] & c[0]) | c[7])) |
         (((c[3] & c[4] & c[5]) | (c[9] & c[10] & c[11])) & c[6] & c[7] & c[8]);
    return static_cast<std::uint32_t>(r | (r >> 32));
}

template <typename L>
int scan_row(const scan_frame& f, scan_state& state, int y, feature_point* out)
{
    using vec = typename L::vec;
    constexpr int width = L::width;
    fill_row<L>(f, y + 3);
    const std::uint8_t* rows[7];
    for (int d = -3; d <= 3; ++d) rows[d + 3] = f.ring + static_cast<std::ptrdiff_t>((y + d) % 7) * f.pitch;
    const std::uint8_t* frame_row = f.base + static_cast<std::ptrdiff_t>(y) * f.stride;
    // The frame row that the next call converts is fetched while this row is
    // tested, so that its first loads do not wait on memory.
    const int ahead_row = y + 4 < f.yres ? y + 4 : f.yres - 1;
    const char* ahead = reinterpret_cast<const char*>(f.base + static_cast<std::ptrdiff_t>(ahead_row) * f.stride);
    const vec lo = L::set1(f.lo), hi = L::set1(f.hi);
    const __m128i pixel_lo = _mm_set1_epi8(static_cast<char>(f.lo)), pixel_hi = _mm_set1_epi8(static_cast<char>(f.hi));
    const int first = 8, last = f.xres - 8;  // columns first .. last - 1
    feature_point* o = out;
    // A stretch of groups at a time through each step. Steps 1 and 2 keep
    // their survivors by advancing a count rather than by branching, and
    // step 3 writes each pixel's entry and moves on only past a corner. The
    // last group's pixels at or past the last column are dropped.
    constexpr int stretch = 64;
    // Groups with more pixels left than this take the exact test as a whole.
    constexpr int dense = 4;
    // Step 2 runs on every eighth row at least, to see whether rows are
    // still dense.
    const bool whole = state.dense_rows && y % 8 != 0;
    int noted = 0, dense_groups = 0;
    for (int x = first; x < last;) {
        int groups[stretch];
        std::uint32_t pixels[stretch];
        int n = 0;
        const int end = last - x > stretch * width ? x + stretch * width : last;
        for (; x < end; x += width) {
            _mm_prefetch(ahead + 2 * (x - first), _MM_HINT_T0);
            groups[n] = x;
            n += pair_passes<L>(rows[0], rows[3], rows[6], x, lo, hi) ? 1 : 0;
        }
        int m = 0;
        for (int i = 0; i < n; ++i) {
            const int gx = groups[i];
            const std::uint32_t found = whole ? ~0u : even_arc_pixels<L>(rows, gx, lo, hi);
            groups[m] = gx;
            pixels[m] = last - gx >= width ? found : found & ((1u << (last - gx)) - 1);
            m += pixels[m] != 0 ? 1 : 0;
        }
        noted += n;
        for (int i = 0; i < m; ++i) {
            std::uint32_t bits = pixels[i];
            if (whole || __builtin_popcount(bits) > dense) {
                ++dense_groups;
                for (bits &= group_arcs<L>(rows, groups[i], lo, hi); bits != 0; bits &= bits - 1) {
                    const int px = groups[i] + __builtin_ctz(bits);
                    *o++ = {static_cast<std::uint16_t>(px), static_cast<std::uint16_t>(y),
                            static_cast<std::uint16_t>(strength_of(gather_circle(frame_row, f.stride, px)))};
                }
                continue;
            }
            for (; bits != 0; bits &= bits - 1) {
                const int px = groups[i] + __builtin_ctz(bits);
                const circle_lumas l = gather_circle(frame_row, f.stride, px);
                *o = {static_cast<std::uint16_t>(px), static_cast<std::uint16_t>(y), static_cast<std::uint16_t>(strength_of(l))};
                o += has_arc_of_9(l, pixel_lo, pixel_hi) ? 1 : 0;
            }
        }
    }
    if (!whole) state.dense_rows = noted >= 8 && 2 * dense_groups > noted;
    return static_cast<int>(o - out);
}

}  // namespace ZAV_OPTIC_ISA_NAMESPACE

}  // namespace Zurudezave::Optic::corner::detail
