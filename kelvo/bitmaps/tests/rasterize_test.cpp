/*
 * Checks which pixels a line covers and how its colour lands in single-plane, packed 4:2:2, planar
 * and two-plane targets. The geometry cases go through line_in, which draws on a cleared bitmap
 * and returns the nonzero pixels as a set, so lines compare regardless of drawing order. The
 * layout cases read back samples on and beside the line, to show that neighbours stay untouched.
 */
#include "kelvo/bitmaps/rasterize.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

namespace Kelvo::Bitmaps::rasterize {
namespace {

using points = std::set<std::pair<int, int>>;

points drawn(const bitmap<pixel_y_u8>& b)
{
    points p;
    for (int y = 0; y < b.yres(); ++y)
        for (int x = 0; x < b.xres(); ++x)
            if (b(x, y).y) p.insert({x, y});
    return p;
}

points line_in(int w, int h, int x0, int y0, int x1, int y1)
{
    bitmap<pixel_y_u8> b(w, h, 0, 0);
    b = pixel_y_u8{0};
    const int p0[2] = {x0, y0}, p1[2] = {x1, y1};
    line(b, p0, p1, pixel_y_u8{1});
    return drawn(b);
}

TEST(RasterizeLine, PointsOfTheLine)
{
    points expected;
    // Odd columns fall exactly between two rows and take the smaller y: at x = 3 the line is at
    // 1.5 and row 1 is drawn. Swapping the endpoints must not change that choice.
    const int ys[11] = {0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5};
    for (int x = 0; x <= 10; ++x) expected.insert({x, ys[x]});
    EXPECT_EQ(line_in(16, 8, 0, 0, 10, 5), expected);
    EXPECT_EQ(line_in(16, 8, 10, 5, 0, 0), expected);

    // A line whose endpoints coincide draws nothing, not a single dot.
    EXPECT_TRUE(line_in(10, 10, 5, 5, 5, 5).empty());

    points across;
    for (int x = 0; x < 10; ++x) across.insert({x, 2});
    EXPECT_EQ(line_in(10, 4, -5, 2, 20, 2), across);

    points diagonal;
    for (int i = 0; i < 4; ++i) diagonal.insert({3 - i, i});
    EXPECT_EQ(line_in(4, 4, 3, 0, 0, 3), diagonal);

    // From either end, steep and shallow, partly outside.
    struct row {
        int x0, y0, x1, y1;
    };
    for (const row& r : {row{-7, -3, 12, 9}, row{2, -20, 5, 30}, row{9, 1, -4, 6}, row{0, 7, 7, 0}, row{3, 3, 4, 9}})
        EXPECT_EQ(line_in(8, 8, r.x0, r.y0, r.x1, r.y1), line_in(8, 8, r.x1, r.y1, r.x0, r.y0));

    // Endpoints far beyond ±32767 neither overflow nor write outside.
    EXPECT_EQ(line_in(8, 8, -2000000000, 3, 2000000000, 3).size(), 8u);
    // The x distance here is 4294967295, more than an int holds, so differences need a wider type.
    EXPECT_TRUE(line_in(8, 8, INT32_MIN, INT32_MIN, INT32_MAX, INT32_MIN).empty());
}

TEST(RasterizeLine, TargetsOfEveryLayout)
{
    const pixel_ycbcr_u8 colour{50, 160, 210, 0};

    bitmap_422<pixel_ycbcr_u8> packed;
    ASSERT_TRUE(packed.resize(5, 2));
    // Five pixels a row take three groups of two; the second luma of the last group lies past the
    // width.
    for (int y = 0; y < 2; ++y)
        for (int k = 0; k < 3; ++k) packed.ptr(y)[k] = {1, 1, 1, 1};
    line(packed, 1, 0, 4, 0, colour);
    EXPECT_EQ(packed.ptr(0)[0].y0, 1);
    EXPECT_EQ(packed.ptr(0)[0].y1, 160);
    // Chroma belongs to the whole group, so it changes although only the right pixel of this pair
    // is on the line.
    EXPECT_EQ(packed.ptr(0)[0].cb, 50);
    EXPECT_EQ(packed.ptr(0)[2].y0, 160);
    EXPECT_EQ(packed.ptr(0)[2].y1, 1);
    EXPECT_EQ(packed.ptr(1)[0].cb, 1);

    bitmap<pixel_y_u8> y(6, 4, 0, 0);
    bitmap<pixel_cb_u8> cb(3, 2, 0, 0);
    bitmap<pixel_cr_u8> cr(3, 2, 0, 0);
    y = pixel_y_u8{0};
    cb = pixel_cb_u8{0};
    cr = pixel_cr_u8{0};
    line(y, cb, cr, 0, 3, 5, 3, colour);
    // Chroma planes are halved both ways, so luma pixel (5, 3) maps to chroma (2, 1).
    EXPECT_EQ(y(5, 3).y, 160);
    EXPECT_EQ(cb(2, 1).cb, 50);
    EXPECT_EQ(cr(2, 1).cr, 210);
    EXPECT_EQ(cb(2, 0).cb, 0);

    bitmap<pixel_cbcr_u8> cbcr(2, 1, 0, 0);  // too small: its missing part is skipped
    cbcr = pixel_cbcr_u8{0, 0};
    line(y, cbcr, 0, 0, 5, 0, colour);
    EXPECT_EQ(cbcr(1, 0).cr, 210);

    bitmap<pixel_bgra_u8> bgra(3, 3, 0, 0);
    bgra = pixel_bgra_u8{0, 0, 0, 0};
    line(bgra, 0, 0, 2, 2, pixel_bgra_u8{1, 2, 3, 4});
    EXPECT_EQ(bgra(1, 1).a, 4);
    EXPECT_EQ(bgra(1, 0).a, 0);
}

}  // namespace
}  // namespace Kelvo::Bitmaps::rasterize
