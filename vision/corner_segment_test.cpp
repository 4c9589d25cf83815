// The detector: the segment test a row at a time through the row kernels of
// the selected instruction set, suppression of the weaker of two
// 8-neighbours, and the drawing of features and matches. The baseline row
// kernels (SSE4.1, 16 pixels at a time) live here.
#include <smmintrin.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/cpu/cpu_features.h"
#include "vision/corner_detection.h"
#include "vision/corner_row_kernels.h"
#include "vision/corner_row_test.h"
#include "vision/corner_test_selection.h"

namespace Zurudezave::Optic::corner {

namespace detail {

namespace {

// Sixteen pixels at a time.
struct lanes_sse41 {
    using vec = __m128i;
    static constexpr int width = 16;

    static vec load(const std::uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
    static void store(std::uint8_t* p, vec v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
    static vec set1(int v) { return _mm_set1_epi8(static_cast<char>(v)); }
    static vec subs(vec a, vec b) { return _mm_subs_epi8(a, b); }
    static vec adds(vec a, vec b) { return _mm_adds_epi8(a, b); }
    static vec min(vec a, vec b) { return _mm_min_epi8(a, b); }
    static vec max(vec a, vec b) { return _mm_max_epi8(a, b); }
    static vec gt(vec a, vec b) { return _mm_cmpgt_epi8(a, b); }
    static vec either(vec a, vec b) { return _mm_or_si128(a, b); }
    static bool none(vec a) { return _mm_testz_si128(a, a) != 0; }
    // The sign bits of the bytes, bit i for pixel i.
    static std::uint32_t bits(vec a) { return static_cast<std::uint32_t>(_mm_movemask_epi8(a)); }
    // Each 16-bit chroma-luma unit shifted right by 9 leaves Y >> 1.
    static vec half_luma(const std::uint8_t* p)
    {
        const __m128i a = _mm_srli_epi16(load(p), 9), b = _mm_srli_epi16(load(p + 16), 9);
        return _mm_packus_epi16(a, b);
    }
};

}  // namespace

row_kernels baseline_row_kernels() { return {&fill_row<lanes_sse41>, &scan_row<lanes_sse41>}; }

}  // namespace detail

namespace {

// Read by every frame, written only by select_corner_tests.
std::atomic<int>& selected_tests()
{
    static std::atomic<int> selected{best_corner_tests()};
    return selected;
}

// The ring's row pitch for a frame width: a group of 32 pixels from the last
// tested column on, plus the circle's reach of 3, stays inside its row. A
// multiple of 32, so that with the ring placed as ring_start says every
// group's own pixels are one aligned load.
std::ptrdiff_t ring_pitch(int xres) { return (static_cast<std::ptrdiff_t>(xres) + 63) / 32 * 32; }

// Where the ring starts within a block of 7 * pitch + 64 bytes: column 8,
// the first tested one, on a 32-byte boundary.
std::uint8_t* ring_start(std::uint8_t* block)
{
    const auto at = reinterpret_cast<std::uintptr_t>(block) + 8;
    return block + ((32 - at % 32) % 32);
}

using Kelvo::Bitmaps::bitmap_422;
using Kelvo::Bitmaps::pixel_ycbcr_u8;

void put(bitmap_422<pixel_ycbcr_u8>& image, int x, int y, std::uint8_t luma)
{
    if (x < 0 || y < 0 || x >= image.m_xres || y >= image.m_yres) return;
    std::uint8_t* p = reinterpret_cast<std::uint8_t*>(image.ptr(y)) + 2 * x;
    p[0] = 128;
    p[1] = luma;
}

void draw_line(bitmap_422<pixel_ycbcr_u8>& image, int x0, int y0, int x1, int y1, std::uint8_t luma)
{
    const bool x_major = std::abs(x1 - x0) > std::abs(y1 - y0);
    int a0 = x_major ? x0 : y0, b0 = x_major ? y0 : x0, a1 = x_major ? x1 : y1, b1 = x_major ? y1 : x1;
    if (a1 < a0) {
        std::swap(a0, a1);
        std::swap(b0, b1);
    }
    const int steps = a1 - a0;
    const std::int64_t slope = steps == 0 ? 0 : (static_cast<std::int64_t>(b1 - b0) * 65536) / steps;
    std::int64_t b = static_cast<std::int64_t>(b0) * 65536;
    for (int a = a0; a <= a1; ++a, b += slope) {
        const int minor = static_cast<int>(b >> 16);
        if (x_major) put(image, a, minor, luma);
        else put(image, minor, a, luma);
    }
}

}  // namespace

e_corner_tests best_corner_tests()
{
    return platform::host_cpu_features().avx2 ? e_corner_tests_avx2 : e_corner_tests_baseline;
}

e_corner_tests corner_tests() { return static_cast<e_corner_tests>(selected_tests().load(std::memory_order_relaxed)); }

bool select_corner_tests(e_corner_tests tests)
{
    if (tests != e_corner_tests_baseline && tests != e_corner_tests_avx2) return false;
    if (tests == e_corner_tests_avx2 && best_corner_tests() != e_corner_tests_avx2) return false;
    selected_tests().store(tests, std::memory_order_relaxed);
    return true;
}

void detection::operator=(const frame_type& frame)
{
    candidates.clear();
    const int xres = frame.m_xres, yres = frame.m_yres;
    if (yres - edge_size <= edge_size || xres - edge_size <= edge_size) {
        no_features = non_maxima_suppresion(xres, yres);
        features_extract(frame);
        return;
    }
    const detail::row_kernels kernels =
        corner_tests() == e_corner_tests_avx2 ? detail::avx2_row_kernels() : detail::baseline_row_kernels();
    const int lo = intensity_threshold / 2, hi = intensity_threshold - lo;
    // Half-luma of the seven rows around the current one, each made once.
    const std::ptrdiff_t pitch = ring_pitch(xres);
    std::vector<std::uint8_t> ring(static_cast<std::size_t>(7 * pitch + 64), 0);
    const detail::scan_frame f{reinterpret_cast<const std::uint8_t*>(frame()), frame.m_stride_in_bytes, xres, yres, lo, hi,
                               ring_start(ring.data()), pitch};
    for (int y = edge_size - 3; y < edge_size + 3; ++y) kernels.fill(f, y);
    // One row's candidates, fewer than xres, before they join the list.
    std::vector<feature_point> row(static_cast<std::size_t>(xres));
    detail::scan_state state;
    for (int y = edge_size; y < yres - edge_size; ++y) {
        if (candidates.capacity() - candidates.size() < static_cast<std::size_t>(xres))
            candidates.reserve(candidates.size() + 8 * static_cast<std::size_t>(xres));
        const int n = kernels.scan(f, state, y, row.data());
        if (n != 0) candidates.insert(candidates.end(), row.data(), row.data() + n);
    }
    no_features = non_maxima_suppresion(xres, yres);
    features_extract(frame);
}

int detection::non_maxima_suppresion(int xres, int)
{
    const int n = static_cast<int>(candidates.size());
    if (n == 0 || xres <= 0) return 0;
    feature_point* c = candidates.data();
    int count = 0;
    // Each candidate row P = [p0, p1) is settled once the row after it,
    // R = [p1, r1), is known. Both are in column order, so P's right
    // neighbours are the next entries of P and the three below a candidate
    // are found by one cursor that moves along R as P is walked.
    for (int p0 = 0; p0 < n;) {
        int p1 = p0;
        while (p1 < n && c[p1].y == c[p0].y) ++p1;
        int r1 = p1;
        while (r1 < n && c[r1].y == c[p1].y) ++r1;
        const bool below = p1 < n && c[p1].y == c[p0].y + 1;
        int cursor = p1;  // the first candidate of R not left of column x - 1
        for (int k = p0; k < p1; ++k) {
            feature_point& p = c[k];
            if (p.strength == 0) continue;
            // One comparison: the weaker (p on a tie) loses its strength;
            // true when p has lost.
            auto loses_to = [&p](feature_point& q) {
                if (p.strength <= q.strength) {
                    p.strength = 0;
                    return true;
                }
                q.strength = 0;
                return false;
            };
            if (k + 1 < p1 && c[k + 1].x == p.x + 1 && loses_to(c[k + 1])) continue;
            if (below) {
                while (cursor < r1 && c[cursor].x + 1 < p.x) ++cursor;
                bool lost = false;
                for (int q = cursor; q < r1 && c[q].x <= p.x + 1 && !lost; ++q) lost = loses_to(c[q]);
                if (lost) continue;
            }
            ++count;
        }
        p0 = p1;
    }
    return count;
}

void detection::features_extract(const frame_type&)
{
    features.clear();
    if (features.capacity() < static_cast<std::size_t>(no_features)) features.reserve(static_cast<std::size_t>(no_features));
    for (const feature_point& p : candidates)
        if (p.strength != 0) features.push_back(p);
}

void detection::viz(frame_type& frame) const
{
    for (const feature_point& f : features) {
        const int x = f.x, y = f.y;
        const auto v = static_cast<std::uint8_t>(std::min<int>(f.strength, 255));
        for (int i = 0; i < 5; ++i) {
            for (const int dy : {-i, i})
                for (const int cx : {x - i, x + i}) {
                    put(frame, cx - 1, y + dy, 0);
                    put(frame, cx + 1, y + dy, 0);
                }
            put(frame, x - i, y - i, v);
            put(frame, x + i, y - i, v);
            put(frame, x - i, y + i, v);
            put(frame, x + i, y + i, v);
        }
    }
}

void detection::viz(frame_type& out, const frame_type& left, const frame_type& right,
                    const std::vector<std::pair<std::pair<int, int>, std::pair<int, int>>>& matches) const
{
    const int width = left.m_xres + right.m_xres + 16, height = std::max(left.m_yres, right.m_yres);
    if (!out.resize(width, height) || out() == nullptr) return;
    for (int y = 0; y < out.m_yres; ++y)
        for (int i = 0; i < out.m_xres / 2; ++i) out.ptr(y)[i] = {128, 0, 128, 0};
    auto copy = [&](const frame_type& src, int pair_offset) {
        const auto bytes = static_cast<std::size_t>((src.m_xres + 1) / 2) * 4;
        for (int y = 0; y < src.m_yres; ++y) std::memcpy(out.ptr(y) + pair_offset, src.ptr(y), bytes);
    };
    copy(left, 0);
    copy(right, (left.m_xres + 16) / 2);
    for (const auto& m : matches) {
        const int x1 = m.first.first, y1 = m.first.second;
        const int x2 = left.m_xres + 16 + m.second.first, y2 = m.second.second;
        draw_line(out, x1 - 1, y1, x2 - 1, y2, 16);
        draw_line(out, x1 + 1, y1, x2 + 1, y2, 16);
        draw_line(out, x1, y1 - 1, x2, y2 - 1, 16);
        draw_line(out, x1, y1 + 1, x2, y2 + 1, 16);
        draw_line(out, x1, y1, x2, y2, 255);
    }
}

}  // namespace Zurudezave::Optic::corner
