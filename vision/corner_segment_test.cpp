// The detector: the segment test on 16 pixels at a time, suppression of the
// weaker of two 8-neighbours, and the drawing of features and matches.
#include <smmintrin.h>
#include <xmmintrin.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "vision/corner_detection.h"

namespace Zurudezave::Optic::corner {

namespace {

using Kelvo::Bitmaps::bitmap_422;
using Kelvo::Bitmaps::pixel_ycbcr_u8;

// The circle of radius 3 in cyclic order, (dx, dy).
constexpr int g_circle[16][2] = {{0, -3}, {1, -3}, {2, -2}, {3, -1}, {3, 0},  {3, 1},  {2, 2},  {1, 3},
                                 {0, 3},  {-1, 3}, {-2, 2}, {-3, 1}, {-3, 0}, {-3, -1}, {-2, -2}, {-1, -3}};

inline const std::uint8_t* pixel_at(const std::uint8_t* base, std::ptrdiff_t stride, int x, int y)
{
    return base + static_cast<std::ptrdiff_t>(y) * stride + 2 * static_cast<std::ptrdiff_t>(x);
}

// Half-luma of 16 pixels from x on as signed bytes: each chroma-luma unit
// shifted right by 9 leaves Y >> 1.
inline __m128i half_luma(const std::uint8_t* p)
{
    const __m128i a = _mm_srli_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), 9);
    const __m128i b = _mm_srli_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16)), 9);
    return _mm_packus_epi16(a, b);
}

// Darker flags of the 16 pixels in the low half, brighter flags in the high.
inline std::uint32_t position_mask(__m128i h, __m128i low, __m128i high)
{
    const auto darker = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpgt_epi8(low, h)));
    const auto brighter = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpgt_epi8(h, high)));
    return darker | (brighter << 16);
}

// Sum of |Y(circle) - Y(centre)| with one sum of absolute differences over
// the 16 circle lumas; offsets holds each circle luma's place from the centre.
int strength_of(const std::uint8_t* centre, const std::ptrdiff_t* offsets)
{
    // The circle's bytes are gathered in two general registers: sixteen byte
    // stores read back as one vector would stall on store forwarding.
    std::uint64_t low = 0, high = 0;
    for (int k = 0; k < 8; ++k) {
        low |= static_cast<std::uint64_t>(centre[offsets[k]]) << (8 * k);
        high |= static_cast<std::uint64_t>(centre[offsets[k + 8]]) << (8 * k);
    }
    const __m128i ring = _mm_set_epi64x(static_cast<long long>(high), static_cast<long long>(low));
    const __m128i sad = _mm_sad_epu8(ring, _mm_set1_epi8(static_cast<char>(*centre)));
    return _mm_cvtsi128_si32(sad) + _mm_extract_epi32(sad, 2);
}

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

void detection::operator=(const frame_type& frame)
{
    candidates.clear();
    const int xres = frame.m_xres, yres = frame.m_yres;
    const int lo = intensity_threshold / 2, hi = intensity_threshold - lo;
    const auto* base = reinterpret_cast<const std::uint8_t*>(frame());
    const std::ptrdiff_t stride = frame.m_stride_in_bytes;
    const int first = edge_size, last = xres - edge_size;  // columns first .. last - 1
    if (yres - edge_size <= edge_size || last <= first) {
        no_features = non_maxima_suppresion(xres, yres);
        features_extract(frame);
        return;
    }
    // Half-luma of the seven rows around the current one, each made once:
    // a ring of rows padded so that every circle load stays inside.
    const int padded = (xres + 47) / 16 * 16;
    std::vector<std::uint8_t> ring(static_cast<std::size_t>(7 * padded), 0);
    auto ring_row = [&](int y) { return ring.data() + static_cast<std::ptrdiff_t>(y % 7) * padded; };
    auto fill_row = [&](int y) {
        std::uint8_t* out = ring_row(y);
        const std::uint8_t* in = pixel_at(base, stride, 0, y);
        int x = 0;
        // The last whole group reads no further than the row's own pixels.
        for (; x + 16 <= xres; x += 16) _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), half_luma(in + 2 * x));
        for (; x < xres; ++x) out[x] = static_cast<std::uint8_t>(in[2 * x + 1] >> 1);
    };
    for (int y = edge_size - 3; y < edge_size + 3; ++y) fill_row(y);
    const __m128i vlo = _mm_set1_epi8(static_cast<char>(lo)), vhi = _mm_set1_epi8(static_cast<char>(hi));
    std::ptrdiff_t offsets[16];
    for (int k = 0; k < 16; ++k) offsets[k] = g_circle[k][1] * stride + 2 * g_circle[k][0];
    for (int y = edge_size; y < yres - edge_size; ++y) {
        fill_row(y + 3);
        if (candidates.capacity() - candidates.size() < static_cast<std::size_t>(xres))
            candidates.reserve(candidates.size() + 8 * static_cast<std::size_t>(xres));
        const std::uint8_t* rows[7];
        for (int d = -3; d <= 3; ++d) rows[d + 3] = ring_row(y + d);
        // The frame row that the next pass converts is fetched while this
        // row is tested, so that its first loads do not wait on memory.
        const int ahead_row = std::min(y + 4, yres - 1);
        const char* ahead = reinterpret_cast<const char*>(pixel_at(base, stride, 0, ahead_row));
        for (int x = first; x < last; x += 16) {
            _mm_prefetch(ahead + 2 * (x - first), _MM_HINT_T0);
            // Bits of pixels at or past the last column are dropped.
            const int valid = std::min(16, last - x);
            const std::uint32_t keep16 = valid == 16 ? 0xFFFFu : ((1u << valid) - 1);
            const std::uint32_t keep = keep16 | (keep16 << 16);
            const __m128i centre = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[3] + x));
            const __m128i low = _mm_subs_epi8(centre, vlo), high = _mm_adds_epi8(centre, vhi);
            auto mask_of = [&](int k) {
                const std::uint8_t* p = rows[3 + g_circle[k][1]] + x + g_circle[k][0];
                return position_mask(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), low, high);
            };
            // The rejection cascade: each stage holds for every pixel with an
            // arc of 9, and all eight together are exactly that criterion, so
            // most groups stop after a few circle positions.
            std::uint32_t c[16];
            auto pair_of = [&](int a) {
                c[a] = mask_of(a);
                c[a + 8] = mask_of(a + 8);
            };
            pair_of(0);
            std::uint32_t r = (c[0] | c[8]) & keep;
            if (r == 0) continue;
            pair_of(1);
            r &= (c[0] & c[1]) | (c[8] & c[9]);
            if (r == 0) continue;
            pair_of(2);
            r &= (c[1] & c[2]) | (c[9] & c[10]);
            if (r == 0) continue;
            pair_of(3);
            r &= (c[2] & c[3]) | (c[10] & c[11]);
            if (r == 0) continue;
            pair_of(4);
            r &= ((c[2] | c[8]) & c[3] & c[4]) | ((c[10] | c[0]) & c[11] & c[12]);
            if (r == 0) continue;
            pair_of(5);
            r &= (((c[0] & c[1]) | (c[10] & c[11])) & c[12] & c[13]) | (((c[2] & c[3]) | (c[8] & c[9])) & c[4] & c[5]);
            if (r == 0) continue;
            pair_of(6);
            r &= (((c[0] & c[1] & c[2]) | (c[10] & c[11] & c[12])) & c[13] & c[14]) |
                 (((c[2] & c[3] & c[4]) | (c[8] & c[9] & c[10])) & c[5] & c[6]);
            if (r == 0) continue;
            pair_of(7);
            r &= (c[15] & ((((c[1] & c[2] & c[3]) | (c[11] & c[12] & c[13])) & c[14] & c[0]) | c[7])) |
                 (((c[3] & c[4] & c[5]) | (c[9] & c[10] & c[11])) & c[6] & c[7] & c[8]);
            const std::uint32_t arc = r;
            const std::uint32_t hits = (arc | (arc >> 16)) & 0xFFFFu;
            for (std::uint32_t m = hits; m != 0; m &= m - 1) {
                const int px = x + __builtin_ctz(m);
                candidates.push_back({static_cast<std::uint16_t>(px), static_cast<std::uint16_t>(y),
                                      static_cast<std::uint16_t>(strength_of(pixel_at(base, stride, px, y) + 1, offsets))});
            }
        }
    }
    no_features = non_maxima_suppresion(xres, yres);
    features_extract(frame);
}

int detection::non_maxima_suppresion(int xres, int)
{
    const int n = static_cast<int>(candidates.size());
    if (n == 0 || xres <= 0) return 0;
    // The end marker: its row never matches a real one, so stale or unset
    // cells that refer to it count as absent.
    candidates.push_back({0, 0xFFFF, 0});
    std::vector<int> maps[2] = {std::vector<int>(static_cast<std::size_t>(xres), n),
                                std::vector<int>(static_cast<std::size_t>(xres), n)};
    feature_point* c = candidates.data();
    auto cell = [&](const std::vector<int>& map, int x, int row) -> feature_point* {
        if (x < 0 || x >= xres) return nullptr;
        feature_point* q = c + map[static_cast<std::size_t>(x)];
        return q->y == row ? q : nullptr;
    };
    int count = 0;
    // Settles row [p0, p1) against its right neighbours and, when next is
    // the row just below, the three below each candidate.
    auto settle = [&](int p0, int p1, const std::vector<int>& own, const std::vector<int>* below, int below_row) {
        for (int k = p0; k < p1; ++k) {
            feature_point& p = c[k];
            if (p.strength == 0) continue;
            feature_point* neighbours[4] = {cell(own, p.x + 1, p.y), nullptr, nullptr, nullptr};
            if (below != nullptr && below_row == p.y + 1)
                for (int d = -1; d <= 1; ++d) neighbours[d + 2] = cell(*below, p.x + d, below_row);
            for (feature_point* q : neighbours) {
                if (q == nullptr) continue;
                if (p.strength <= q->strength) {
                    p.strength = 0;
                    break;
                }
                q->strength = 0;
            }
            if (p.strength != 0) ++count;
        }
    };
    int prev0 = -1, prev1 = -1, side = 0;
    for (int r0 = 0; r0 < n;) {
        int r1 = r0;
        while (r1 < n && c[r1].y == c[r0].y) ++r1;
        std::vector<int>& map = maps[side];
        for (int k = r0; k < r1; ++k) map[c[k].x] = k;
        if (prev0 >= 0) settle(prev0, prev1, maps[side ^ 1], &map, c[r0].y);
        prev0 = r0;
        prev1 = r1;
        side ^= 1;
        r0 = r1;
    }
    settle(prev0, prev1, maps[side ^ 1], nullptr, -1);
    candidates.pop_back();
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
