// Second trackers on two threads at once: the shared direction table is
// filled once under its flag and each call keeps its own ray ends, so the
// two draw exactly what each draws alone.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "vision/object_tracking_2.h"

namespace {

using namespace Kelvo::Bitmaps;
using Zurudezave::Optic::object_tracking_2;

bitmap_422<pixel_ycbcr_u8> picture(int x0)
{
    bitmap_422<pixel_ycbcr_u8> p;
    p.resize(640, 480);
    for (int y = 0; y < 480; ++y)
        for (int i = 0; i < 320; ++i) {
            const bool key = y >= 100 && y < 300 && 2 * i >= x0 && 2 * i < x0 + 240;
            p.ptr(y)[i] = key ? pixel_ycbcr_u8{114, 90, 156, 90} : pixel_ycbcr_u8{128, 60, 128, 60};
        }
    return p;
}

bool same(const bitmap_422<pixel_ycbcr_u8>& a, const bitmap_422<pixel_ycbcr_u8>& b)
{
    for (int y = 0; y < a.m_yres; ++y)
        if (std::memcmp(a.ptr(y), b.ptr(y), 4 * 320) != 0) return false;
    return true;
}

TEST(second_tracker_threads, two_trackers_at_once_draw_what_each_draws_alone)
{
    auto a = picture(80), b = picture(300);
    object_tracking_2 ta, tb;
    ta.enabled() = tb.enabled() = true;
    std::thread first([&] { ta(a, 0.0f); });
    std::thread second([&] { tb(b, 0.0f); });
    first.join();
    second.join();
    auto a_alone = picture(80), b_alone = picture(300);
    object_tracking_2 t;
    t.enabled() = true;
    t(a_alone, 0.0f);
    t(b_alone, 0.0f);
    EXPECT_TRUE(same(a, a_alone));
    EXPECT_TRUE(same(b, b_alone));
    EXPECT_FALSE(same(a, picture(80)));  // something was drawn
}

}  // namespace
