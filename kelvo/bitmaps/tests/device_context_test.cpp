/*
 * Draws a 2 x 2 picture onto the surface of a device_context and reads single pixels back to check
 * placement, scaling, clipping, mirroring and empty inputs.
 */
#include "kelvo/bitmaps/device_context.h"

#include <gtest/gtest.h>

namespace Kelvo::Bitmaps {
namespace {

TEST(DeviceContextDraw, StretchesOntoTheSurfaceWithHalftone)
{
    bitmap<pixel_bgra_u8> image(2, 2, 0, 0);
    image(0, 0) = {0, 0, 0, 255};
    image(1, 0) = {100, 100, 100, 255};
    image(0, 1) = {200, 200, 200, 255};
    image(1, 1) = {40, 40, 40, 255};

    device_context dc;
    ASSERT_TRUE(dc.surface.resize(6, 6, 0, 0));
    dc.surface = pixel_bgra_u8{7, 7, 7, 7};
    EXPECT_TRUE(draw(&dc, image, 1, 1, 4, 4));
    EXPECT_EQ(dc.stretch_mode, HALFTONE);
    EXPECT_EQ(dc.surface(0, 0).b, 7);
    EXPECT_EQ(dc.surface(1, 1).b, 0);
    EXPECT_EQ(dc.surface(4, 1).b, 100);
    EXPECT_EQ(dc.surface(1, 4).b, 200);
    EXPECT_EQ(dc.surface(5, 5).b, 7);

    // Shrinking averages; a rectangle partly off the surface is clipped.
    EXPECT_TRUE(draw(&dc, image, 5, 5, 1, 1));
    // The four pixels average to (0 + 100 + 200 + 40) / 4 = 85.
    EXPECT_EQ(dc.surface(5, 5).b, 85);
    EXPECT_TRUE(draw(&dc, image, -1, -1, 2, 2));
    // Just image(1, 1), the 40, falls on the surface.
    EXPECT_EQ(dc.surface(0, 0).b, 40);
    // A negative width mirrors.
    EXPECT_TRUE(draw(&dc, image, 0, 0, -2, 2));
    EXPECT_EQ(dc.surface(0, 0).b, 100);
    // A null target and an empty picture count as success.
    EXPECT_TRUE(draw(nullptr, image, 0, 0, 2, 2));
    EXPECT_TRUE(draw(&dc, bitmap<pixel_bgra_u8>(), 0, 0, 2, 2));
}

}  // namespace
}  // namespace Kelvo::Bitmaps
