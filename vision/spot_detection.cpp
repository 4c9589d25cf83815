// Bright spots by hysteresis: seeds at or above the high threshold, grown over
// 4-connected pixels above the low one, reported at their weighted centroid.
#include "vision/spot_detection.h"

#include <emmintrin.h>

#include <cstdint>

namespace Zurudezave::Optic {

namespace {

struct spot_sums {
    std::int64_t s = 0, dx = 0, dy = 0;
};

// Scan-line fill from the seed. Every visited pixel is zeroed at once, so no
// pixel is counted twice and no mask is needed; the pending segments live on
// the heap, so a spot as large as the image cannot exhaust the stack. The
// bounds tests keep a fill inside the image even when the caller's thresholds
// would let it cross the zero border.
spot_sums fill(Kelvo::Bitmaps::bitmap<Kelvo::Bitmaps::pixel_y_u8>& image, int sx, int sy, int low,
               std::vector<std::pair<int, int>>& pending)
{
    spot_sums sums;
    const int w = image.xres(), h = image.yres();
    auto value = [&](int x, int y) -> int { return image(x, y).y; };
    auto joins = [&](int x, int y) { return value(x, y) > low; };
    pending.clear();
    pending.emplace_back(sx, sy);
    bool seed = true;
    while (!pending.empty()) {
        const auto [x, y] = pending.back();
        pending.pop_back();
        if (!seed && !joins(x, y)) continue;  // taken by an earlier segment
        seed = false;
        int left = x, right = x;
        while (left > 0 && joins(left - 1, y)) --left;
        while (right < w - 1 && joins(right + 1, y)) ++right;
        for (int c = left; c <= right; ++c) {
            const int v = value(c, y);
            sums.s += v;
            sums.dx += static_cast<std::int64_t>(v) * (c - sx);
            sums.dy += static_cast<std::int64_t>(v) * (y - sy);
            image(c, y).y = 0;
        }
        // Below is pushed first so that the segments above are taken first.
        for (const int ny : {y + 1, y - 1}) {
            if (ny < 0 || ny >= h) continue;
            for (int c = left; c <= right; ++c)
                if (joins(c, ny) && (c == left || !joins(c - 1, ny))) pending.emplace_back(c, ny);
        }
    }
    return sums;
}

}  // namespace

void spot_detection::operator()(Kelvo::Bitmaps::bitmap<Kelvo::Bitmaps::pixel_y_u8>& image)
{
    const int w = image.xres(), h = image.yres();
    m_spot_positions.clear();
    if (w <= 0 || h <= 0) return;
    for (int x = 0; x < w; ++x) {
        image(x, 0).y = 0;
        image(x, h - 1).y = 0;
    }
    for (int y = 1; y < h - 1; ++y) {
        image(0, y).y = 0;
        image(w - 1, y).y = 0;
    }
    const __m128i high = _mm_set1_epi8(static_cast<char>(m_threshold_high & 0xFF));
    std::vector<std::pair<int, int>> pending;
    for (int r = 1; r < h - 1; ++r) {
        std::uint8_t* row = &image(0, r).y;
        for (int g = 0; g + 16 <= w; g += 16) {
            for (;;) {
                // max(p, t) == p exactly where p >= t, unsigned. A zero pixel is
                // never a seed: a fill leaves its pixels at zero, so with a
                // threshold whose low byte is 0 the scan would otherwise find
                // the same seed for ever.
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + g));
                const __m128i zero = _mm_cmpeq_epi8(v, _mm_setzero_si128());
                const int mask = _mm_movemask_epi8(_mm_andnot_si128(zero, _mm_cmpeq_epi8(_mm_max_epu8(v, high), v)));
                if (mask == 0) break;
                const int sx = g + __builtin_ctz(static_cast<unsigned>(mask));
                const spot_sums sums = fill(image, sx, r, m_threshold_low, pending);
                if (sums.s >= m_spotsize) {
                    const float s = static_cast<float>(sums.s);
                    m_spot_positions.emplace_back(static_cast<float>(sums.dx) / s + static_cast<float>(sx),
                                                  static_cast<float>(sums.dy) / s + static_cast<float>(r));
                }
            }
        }
    }
}

}  // namespace Zurudezave::Optic
