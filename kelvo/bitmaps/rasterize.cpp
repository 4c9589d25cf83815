/*
 * Draws lines by splitting the work in two: walk decides which coordinates a line covers, and a
 * small callback decides how one pixel is stored. Each line overload ends in walk, the pointer
 * forms by first unpacking their coordinate pairs. The callbacks index the first target unchecked,
 * because walk has already compared both coordinates with its size. Chroma planes may be smaller
 * than half the luma plane, so the planar callbacks test those positions themselves.
 */
#include "kelvo/bitmaps/rasterize.h"

#include <algorithm>
#include <cstdint>

namespace Kelvo::Bitmaps::rasterize {
namespace {

// Walks the line and calls plot(x, y) for every point inside xres × yres.
// Worked in 64 bits, so no endpoint can overflow the stepping; within ±32767
// the points are those of 32-bit 16.16 stepping.
template <typename Plot>
void walk(int x0, int y0, int x1, int y1, int xres, int yres, Plot&& plot)
{
    const std::int64_t dx = std::int64_t(x1) - x0, dy = std::int64_t(y1) - y0;
    // The strict comparison sends exact diagonals to the y-major loop. In this branch dx cannot be
    // zero, so the slope division below is defined.
    if ((dy < 0 ? -dy : dy) < (dx < 0 ? -dx : dx)) {
        const bool forward = dx > 0;
        // Swapping the ends makes xs the smaller x, which the upward loop and the positive divisor
        // rely on.
        const std::int64_t xs = forward ? x0 : x1, ys = forward ? y0 : y1;
        const std::int64_t xe = forward ? x1 : x0, ye = forward ? y1 : y0;
        // From (0, 0) to (4, 2) the slope is 2 * 65536 / 4 = 32768, so x = 0..4 gives y = 0, 0, 1,
        // 1, 2.
        const std::int64_t slope = ((ye - ys) * 65536) / (xe - xs);
        // A line wholly to the left or right leaves first above last, and the loop does not run.
        const std::int64_t first = std::max<std::int64_t>(xs, 0), last = std::min<std::int64_t>(xres - 1, xe);
        // Multiplying by the skipped columns gives the same v as stepping through them, so
        // clipping does not shift the visible part.
        std::int64_t v = ys * 65536 + (first - xs) * slope;
        for (std::int64_t x = first; x <= last; ++x, v += slope) {
            const std::int64_t y = v >> 16;
            if (y >= 0 && y < yres) plot(static_cast<int>(x), static_cast<int>(y));
        }
        return;
    }
    // Only a point can have dy == 0 here, since a horizontal line took the branch above. Past this
    // return the divisor ye - ys is positive.
    if (dx == 0 && dy == 0) return;  // a single point draws nothing
    const bool forward = dy > 0;
    const std::int64_t xs = forward ? x0 : x1, ys = forward ? y0 : y1;
    const std::int64_t xe = forward ? x1 : x0, ye = forward ? y1 : y0;
    const std::int64_t slope = ((xe - xs) * 65536) / (ye - ys);
    const std::int64_t first = std::max<std::int64_t>(ys, 0), last = std::min<std::int64_t>(yres - 1, ye);
    std::int64_t v = xs * 65536 + (first - ys) * slope;
    for (std::int64_t y = first; y <= last; ++y, v += slope) {
        const std::int64_t x = v >> 16;
        if (x >= 0 && x < xres) plot(static_cast<int>(x), static_cast<int>(y));
    }
}

template <typename P>
void line_of_pixels(bitmap<P>& target, int x0, int y0, int x1, int y1, const P& colour)
{
    walk(x0, y0, x1, y1, target.xres(), target.yres(), [&](int x, int y) { target(x, y) = colour; });
}

// Tests upper bounds only: callers halve coordinates that walk has already found non-negative.
// With 5 luma columns and 2 chroma columns, x = 4 maps to 2 and is skipped.
template <typename Chroma>
bool inside(const bitmap<Chroma>& plane, int x, int y)
{
    return x < plane.xres() && y < plane.yres();
}

}  // namespace

void line(bitmap<pixel_bgra_u8>& target, const int* p0, const int* p1, const pixel_bgra_u8& colour)
{
    line_of_pixels(target, p0[0], p0[1], p1[0], p1[1], colour);
}
void line(bitmap<pixel_bgra_u8>& target, int x0, int y0, int x1, int y1, const pixel_bgra_u8& colour)
{
    line_of_pixels(target, x0, y0, x1, y1, colour);
}
void line(bitmap<pixel_ycbcra_u8>& target, const int* p0, const int* p1, const pixel_ycbcra_u8& colour)
{
    line_of_pixels(target, p0[0], p0[1], p1[0], p1[1], colour);
}
void line(bitmap<pixel_ycbcra_u8>& target, int x0, int y0, int x1, int y1, const pixel_ycbcra_u8& colour)
{
    line_of_pixels(target, x0, y0, x1, y1, colour);
}
void line(bitmap<pixel_y_u8>& target, const int* p0, const int* p1, const pixel_y_u8& colour)
{
    line_of_pixels(target, p0[0], p0[1], p1[0], p1[1], colour);
}

void line(bitmap_422<pixel_ycbcr_u8>& target, int x0, int y0, int x1, int y1, const pixel_ycbcr_u8& colour)
{
    walk(x0, y0, x1, y1, target.xres(), target.yres(), [&](int x, int y) {
        // Two neighbouring pixels share one element, so setting its chroma also tints the
        // neighbour the line does not touch, while that neighbour's luma stays. Only y0 of the
        // colour is used, for even and odd x alike.
        pixel_ycbcr_u8& pair = target.ptr(y)[x / 2];
        pair.cb = colour.cb;
        pair.cr = colour.cr;
        (x & 1 ? pair.y1 : pair.y0) = colour.y0;
    });
}
void line(bitmap_422<pixel_ycbcr_u8>& target, const int* p0, const int* p1, const pixel_ycbcr_u8& colour)
{
    line(target, p0[0], p0[1], p1[0], p1[1], colour);
}

void line(bitmap<pixel_y_u8>& y, bitmap<pixel_cb_u8>& cb, bitmap<pixel_cr_u8>& cr, int x0, int y0, int x1, int y1,
          const pixel_ycbcr_u8& colour)
{
    walk(x0, y0, x1, y1, y.xres(), y.yres(), [&](int px, int py) {
        y(px, py).y = colour.y0;
        // Up to four luma pixels map to one chroma sample; later hits just store the same value
        // again.
        if (inside(cb, px / 2, py / 2)) cb(px / 2, py / 2).cb = colour.cb;
        if (inside(cr, px / 2, py / 2)) cr(px / 2, py / 2).cr = colour.cr;
    });
}
void line(bitmap<pixel_y_u8>& y, bitmap<pixel_cb_u8>& cb, bitmap<pixel_cr_u8>& cr, const int* p0, const int* p1,
          const pixel_ycbcr_u8& colour)
{
    line(y, cb, cr, p0[0], p0[1], p1[0], p1[1], colour);
}

void line(bitmap<pixel_y_u8>& y, bitmap<pixel_cbcr_u8>& cbcr, int x0, int y0, int x1, int y1,
          const pixel_ycbcr_u8& colour)
{
    walk(x0, y0, x1, y1, y.xres(), y.yres(), [&](int px, int py) {
        y(px, py).y = colour.y0;
        if (inside(cbcr, px / 2, py / 2)) cbcr(px / 2, py / 2) = {colour.cb, colour.cr};
    });
}
void line(bitmap<pixel_y_u8>& y, bitmap<pixel_cbcr_u8>& cbcr, const int* p0, const int* p1,
          const pixel_ycbcr_u8& colour)
{
    line(y, cbcr, p0[0], p0[1], p1[0], p1[1], colour);
}

}  // namespace Kelvo::Bitmaps::rasterize
