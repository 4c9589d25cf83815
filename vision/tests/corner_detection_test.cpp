// The corner detector: arcs of 9 and 8, mixed arcs, the saturated upper
// bound, suppression order and ties, the border, markers and the match picture.
#include <gtest/gtest.h>

#include <cstdint>

#include "vision/corner_detection.h"

namespace {

using Kelvo::Bitmaps::bitmap_422;
using Kelvo::Bitmaps::pixel_ycbcr_u8;
using Zurudezave::Optic::corner::detection;
using frame = bitmap_422<pixel_ycbcr_u8>;

constexpr int g_circle[16][2] = {{0, -3}, {1, -3}, {2, -2}, {3, -1}, {3, 0},  {3, 1},  {2, 2},  {1, 3},
                                 {0, 3},  {-1, 3}, {-2, 2}, {-3, 1}, {-3, 0}, {-3, -1}, {-2, -2}, {-1, -3}};

frame uniform(int w, int h, int luma)
{
    frame f;
    f.resize(w, h);
    for (int y = 0; y < h; ++y)
        for (int i = 0; i < (w + 1) / 2; ++i) f.ptr(y)[i] = {128, std::uint8_t(luma), 128, std::uint8_t(luma)};
    return f;
}

std::uint8_t& luma(frame& f, int x, int y) { return reinterpret_cast<std::uint8_t*>(f.ptr(y))[2 * x + 1]; }

TEST(corner_detection, segment_test_arcs)
{
    detection d;
    frame flat = uniform(48, 32, 100);
    d = flat;
    EXPECT_EQ(static_cast<int>(d), 0);

    // A centre of 100 with circle positions set to 20 (darker) or 200
    // (brighter) starting at position 5; threshold 70.
    struct arc { int dark, bright; bool corner; };
    for (const arc& a : {arc{9, 0, true}, arc{8, 0, false}, arc{16, 0, true}, arc{5, 4, false}, arc{0, 9, false}}) {
        frame f = uniform(48, 32, 100);
        for (int k = 0; k < a.dark + a.bright; ++k) {
            const auto& c = g_circle[(5 + k) % 16];
            luma(f, 20 + c[0], 16 + c[1]) = k < a.dark ? 20 : 200;
        }
        d = f;
        bool found = false;
        for (const auto& p : d.candidates) found = found || (p.x == 20 && p.y == 16);
        // 9 brighter never passes here: 50 + 35 saturates no further than 127,
        // but 200 >> 1 = 100 > 85 does, so only the centre check matters.
        EXPECT_EQ(found, a.corner || a.bright == 9) << a.dark << " " << a.bright;
    }
    // A bright centre of half-luma 100 (Y 200): the upper bound saturates at
    // 127, so only darker pixels can make it a corner.
    frame bright = uniform(48, 32, 255);
    luma(bright, 20, 16) = 200;
    d = bright;
    EXPECT_TRUE(d.candidates.empty());
    frame spot = uniform(48, 32, 40);
    luma(spot, 30, 12) = 200;
    d = spot;
    ASSERT_EQ(d.features.size(), 1u);
    EXPECT_EQ(d.features[0].x, 30);
    EXPECT_EQ(d.features[0].strength, 16 * 160);
}

TEST(corner_detection, suppression_and_border)
{
    detection d;
    // Two equal single-pixel corners side by side: the right one survives.
    frame f = uniform(64, 40, 40);
    luma(f, 20, 20) = 200;
    luma(f, 21, 20) = 200;
    d = f;
    ASSERT_EQ(d.no_features, static_cast<int>(d.features.size()));
    bool left = false, right = false;
    for (const auto& p : d.features) left = left || (p.x == 20 && p.y == 20), right = right || (p.x == 21 && p.y == 20);
    EXPECT_FALSE(left);
    EXPECT_TRUE(right);
    // Equal strengths one above the other: the lower one survives.
    frame g = uniform(64, 40, 40);
    luma(g, 30, 20) = 200;
    luma(g, 30, 21) = 200;
    d = g;
    for (const auto& p : d.features) EXPECT_FALSE(p.x == 30 && p.y == 20);

    // Corners within 8 pixels of an edge are never tested.
    frame edge = uniform(64, 40, 40);
    for (const auto& p : {std::pair{7, 20}, {56, 20}, {20, 7}, {20, 32}}) luma(edge, p.first, p.second) = 200;
    d = edge;
    EXPECT_EQ(static_cast<int>(d), 0);
    d = uniform(16, 16, 0);
    EXPECT_TRUE(d.candidates.empty());
}

TEST(corner_detection, markers_and_match_picture)
{
    detection d;
    frame f = uniform(64, 40, 40);
    luma(f, 20, 20) = 200;
    d = f;
    frame marked = uniform(64, 40, 40);
    d.viz(marked);
    EXPECT_EQ(luma(marked, 20, 20), 255);
    EXPECT_EQ(luma(marked, 24, 24), 255);
    EXPECT_EQ(luma(marked, 17, 23), 255);
    EXPECT_EQ(luma(marked, 19, 20), 0);
    EXPECT_EQ(luma(marked, 25, 24), 0);
    EXPECT_EQ(luma(marked, 20, 21), 0);  // flank of (21, 21) and (19, 21)
    EXPECT_EQ(luma(marked, 30, 20), 40);

    // A marker at (0, 0) draws only inside the frame.
    d.features = {{0, 0, 300}};
    frame corner = uniform(16, 16, 40);
    d.viz(corner);
    EXPECT_EQ(luma(corner, 0, 0), 255);
    EXPECT_EQ(luma(corner, 4, 4), 255);

    const frame a = uniform(640, 480, 80), b = uniform(640, 480, 90);
    frame out;
    d.viz(out, a, b, {{{10, 20}, {30, 40}}});
    ASSERT_EQ(out.m_xres, 1296);
    ASSERT_EQ(out.m_yres, 480);
    EXPECT_EQ(luma(out, 5, 5), 80);
    EXPECT_EQ(luma(out, 650, 5), 0);
    EXPECT_EQ(luma(out, 700, 5), 90);
    EXPECT_EQ(luma(out, 10, 20), 255);
    // The minor axis steps by the truncated slope 20 * 65536 / 676, so the
    // white line ends a hair short, on (686, 39); its outline below reaches (686, 40).
    EXPECT_EQ(luma(out, 686, 39), 255);
    EXPECT_EQ(luma(out, 686, 40), 16);
    EXPECT_EQ(luma(out, 9, 20), 16);
    EXPECT_EQ(luma(out, 348, 29), 255);
}

}  // namespace
