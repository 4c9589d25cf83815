// The second tracker: its cached key, the grid sizes, the worked rectangle
// (depth, centre, ray steps), rays that end on the picture's edge, and the
// debug picture that appears only when a debug folder is set.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>

#include "platform/testing/temp_dir.h"
#include "vision/object_tracking_2.h"

namespace {

using namespace Kelvo::Bitmaps;
using Zurudezave::Optic::object_tracking_2;
using Zurudezave::Optic::object_tracking_2_info;

struct open_tracker : object_tracking_2 {
    using object_tracking_2::chamfer_pass_2;
    using object_tracking_2::m_distances;
    using object_tracking_2::m_ref_cb;
    using object_tracking_2::m_ref_cr;
    using object_tracking_2::m_ref_tolerance;
    using object_tracking_2::setup;
};

bitmap_422<pixel_ycbcr_u8> picture(int w, int h, int x0, int y0, int x1, int y1)
{
    bitmap_422<pixel_ycbcr_u8> p;
    p.resize(w, h);
    for (int y = 0; y < h; ++y)
        for (int i = 0; i < (w + 1) / 2; ++i) {
            const bool key = y >= y0 && y < y1 && 2 * i >= x0 && 2 * i < x1;
            p.ptr(y)[i] = key ? pixel_ycbcr_u8{114, 90, 156, 90} : pixel_ycbcr_u8{128, 60, 128, 60};
        }
    return p;
}

TEST(object_tracking_2, key_grid_and_directions)
{
    open_tracker t;
    ASSERT_TRUE(t.setup(1920 / 16, 1080 / 8));
    EXPECT_EQ(t.m_ref_cb, 114);
    EXPECT_EQ(t.m_ref_cr, 156);
    EXPECT_EQ(t.m_ref_tolerance, 20);
    EXPECT_EQ(t.m_distances.xres(), 122);
    EXPECT_EQ(t.m_distances.yres(), 137);
    EXPECT_EQ(t.m_distances.stride_in_bytes() % 16, 0);
    ASSERT_TRUE(t.setup(1910 / 16, 1080 / 8));
    EXPECT_EQ(t.m_distances.xres(), 121);
    const int quarter[4][2] = {{65536, 0}, {0, 65536}, {-65536, 0}, {0, -65536}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(object_tracking_2::g_directions[64 * i][0], quarter[i][0]);
        EXPECT_EQ(object_tracking_2::g_directions[64 * i][1], quarter[i][1]);
    }
    const struct { int k, x, y; } steps[] = {{0, 50, 0}, {32, 35, 35}, {96, -36, 35}};
    for (const auto& s : steps) {
        EXPECT_EQ((50 * object_tracking_2::g_directions[s.k][0]) >> 16, s.x) << s.k;
        EXPECT_EQ((50 * object_tracking_2::g_directions[s.k][1]) >> 16, s.y) << s.k;
    }
    t.tolerance() = 0;
    ASSERT_TRUE(t.setup(4, 4));
    EXPECT_EQ(t.m_ref_tolerance, 0);
}

TEST(object_tracking_2, worked_rectangle_and_rays)
{
    // Blocks 10..19 across and 20..29 down are key-coloured.
    auto p = picture(640, 480, 160, 160, 320, 240);
    open_tracker t;
    t.enabled() = true;
    object_tracking_2_info info;
    t(info, p, 0.0f);
    int block[2];
    EXPECT_EQ(t.chamfer_pass_2(block), 5);
    EXPECT_EQ(block[0], 15);
    EXPECT_EQ(block[1], 25);
    EXPECT_EQ(t.m_distances(15, 25).y, 5);
    EXPECT_EQ(t.m_distances(16, 26).y, 5);
    EXPECT_EQ(t.m_distances(17, 26).y, 4);
    // The rays are drawn white from the centre (244, 204) to the colour's edge.
    EXPECT_EQ(p.ptr(204)[260 / 2].y0, 255);
    EXPECT_EQ(p.ptr(204)[316 / 2].y0, 255);
    EXPECT_EQ(p.ptr(204)[330 / 2].y0, 60);
    EXPECT_EQ(p.ptr(150)[244 / 2].y0, 60);

    // Disabled, or a tolerance of 0: nothing is drawn.
    auto q = picture(640, 480, 160, 160, 320, 240);
    t.tolerance() = 0;
    t(info, q, 0.0f);
    t.tolerance() = object_tracking_2::default_tolerance();
    t.enabled() = false;
    t(info, q, 0.0f);
    for (int y = 0; y < 480; y += 7)
        for (int i = 0; i < 320; i += 5) ASSERT_NE(q.ptr(y)[i].y0, 255);
}

TEST(object_tracking_2, rays_end_on_the_edge_and_debug_picture_only_when_asked)
{
    // Key colour from the left edge: the leftward ray ends at x = 0.
    auto p = picture(320, 160, 0, 0, 200, 160);
    object_tracking_2 t;
    t.enabled() = true;
    const auto here = std::filesystem::current_path();
    // A fresh folder: one left by an earlier run would not be empty.
    const platform::testing::temp_dir scratch;
    const std::filesystem::path dir = scratch.path();
    std::filesystem::current_path(dir);
    unsetenv("ZAV_OPTIC_DEBUG_DIR");
    t(p, 0.0f);
    EXPECT_TRUE(std::filesystem::is_empty(dir));
    bool edge = false;
    for (int y = 0; y < 160; ++y) edge = edge || p.ptr(y)[0].y0 == 255;
    EXPECT_TRUE(edge);
    const auto debug = dir / "debug";
    std::filesystem::create_directories(debug);
    setenv("ZAV_OPTIC_DEBUG_DIR", debug.c_str(), 1);
    auto fresh = picture(320, 160, 0, 0, 200, 160);  // the first call's rays break up the area
    t(fresh, 0.0f);
    unsetenv("ZAV_OPTIC_DEBUG_DIR");
    EXPECT_TRUE(std::filesystem::exists(debug / "track2.png"));
    std::filesystem::current_path(here);
}

}  // namespace
