/*
 * Scales an image onto a memory surface by box averaging. For each surface pixel inside the
 * clipped rectangle, draw maps its row and column back to source ranges through covered, then
 * averages every channel over that block.
 */
#include "kelvo/bitmaps/device_context.h"

#include <algorithm>
#include <cstdint>

namespace Kelvo::Bitmaps {
namespace {

// Source range [first, end) covered by destination index d of n along an axis of res.
void covered(std::int64_t d, std::int64_t n, std::int64_t res, std::int64_t& first, std::int64_t& end)
{
    first = d * res / n;
    // Shrinking 5 pixels to 3, index 1 covers [1, 3). Enlarging 2 to 5, index 1 would give the
    // empty range [0, 0), so at least one source pixel is kept.
    end = std::max(first + 1, (d + 1) * res / n);
    end = std::min(end, res);
}

}  // namespace

bool draw(device_context* dc, const bitmap<pixel_bgra_u8>& image, int x, int y, int width, int height)
{
    if (dc == nullptr) return true;
    dc->stretch_mode = HALFTONE;
    bitmap<pixel_bgra_u8>& surface = dc->surface;
    if (image() == nullptr || image.xres() <= 0 || image.yres() <= 0 || width == 0 || height == 0) return true;
    // Widened before negation, since the lowest int has no positive counterpart in int.
    const std::int64_t w = width < 0 ? -std::int64_t(width) : width, h = height < 0 ? -std::int64_t(height) : height;
    // Only destination pixels on the surface are computed.
    const std::int64_t x_first = std::max<std::int64_t>(0, x), x_end = std::min<std::int64_t>(surface.xres(), x + w);
    const std::int64_t y_first = std::max<std::int64_t>(0, y), y_end = std::min<std::int64_t>(surface.yres(), y + h);
    for (std::int64_t sy = y_first; sy < y_end; ++sy) {
        std::int64_t dy = sy - y;
        // Mirroring flips the index inside the rectangle, which still starts at y: with h = 3, row
        // 0 reads as row 2.
        if (height < 0) dy = h - 1 - dy;
        std::int64_t r0, r1;
        covered(dy, h, image.yres(), r0, r1);
        pixel_bgra_u8* out = surface.ptr(static_cast<int>(sy));
        for (std::int64_t sx = x_first; sx < x_end; ++sx) {
            std::int64_t dx = sx - x;
            if (width < 0) dx = w - 1 - dx;
            std::int64_t c0, c1;
            covered(dx, w, image.xres(), c0, c1);
            std::uint64_t sum[4] = {0, 0, 0, 0};
            for (std::int64_t r = r0; r < r1; ++r) {
                const pixel_bgra_u8* in = image.ptr(static_cast<int>(r));
                for (std::int64_t c = c0; c < c1; ++c) {
                    sum[0] += in[c].b;
                    sum[1] += in[c].g;
                    sum[2] += in[c].r;
                    sum[3] += in[c].a;
                }
            }
            // Never zero, as covered yields non-empty ranges. Adding n / 2 rounds to nearest: a
            // sum of 7 over 2 pixels gives 4.
            const std::uint64_t n = static_cast<std::uint64_t>((r1 - r0) * (c1 - c0));
            const auto avg = [&](int i) { return static_cast<std::uint8_t>((sum[i] + n / 2) / n); };
            out[sx] = {avg(0), avg(1), avg(2), avg(3)};
        }
    }
    return true;
}

}  // namespace Kelvo::Bitmaps
