// The bright-spot detector: worked centroids, the seed and growth thresholds,
// connectivity, the unscanned tail columns, a spot as large as the picture,
// and the consumed image.
#include <gtest/gtest.h>

#include "vision/spot_detection.h"

namespace {

using Kelvo::Bitmaps::bitmap;
using Kelvo::Bitmaps::pixel_y_u8;
using Zurudezave::Optic::spot_detection;

bitmap<pixel_y_u8> black(int w, int h)
{
    bitmap<pixel_y_u8> b(w, h, 16);
    b = pixel_y_u8{0};
    return b;
}

void block(bitmap<pixel_y_u8>& b, int x0, int y0, int w, int h, int v)
{
    for (int y = y0; y < y0 + h; ++y)
        for (int x = x0; x < x0 + w; ++x) b(x, y).y = static_cast<std::uint8_t>(v);
}

TEST(spot_detection, worked_centroids)
{
    auto image = black(32, 12);
    block(image, 4, 4, 3, 3, 255);  // S = 2295
    spot_detection d(image);
    ASSERT_EQ(d.spot_positions().size(), 1u);
    EXPECT_FLOAT_EQ(d.spot_positions()[0].x(), 5.0f);
    EXPECT_FLOAT_EQ(d.spot_positions()[0].y(), 5.0f);
    EXPECT_EQ(image(5, 5).y, 0);

    auto lone = black(32, 10);
    lone(20, 5).y = 255;
    d(lone);
    EXPECT_TRUE(d.spot_positions().empty());
    EXPECT_EQ(lone(20, 5).y, 0);

    auto tee = black(32, 10);
    for (const auto& p : {std::pair{10, 5}, {11, 5}, {12, 5}, {11, 6}, {12, 6}, {13, 6}}) tee(p.first, p.second).y = 255;
    d.spotsize() = 1;
    d(tee);
    ASSERT_EQ(d.spot_positions().size(), 1u);
    EXPECT_FLOAT_EQ(d.spot_positions()[0].x(), 11.5f);
    EXPECT_FLOAT_EQ(d.spot_positions()[0].y(), 5.5f);
}

TEST(spot_detection, thresholds_and_connectivity)
{
    spot_detection d;
    d.spotsize() = 1;
    auto image = black(48, 12);
    image(5, 3).y = 128;  // equal to the seed threshold: a seed
    image(6, 3).y = 32;   // equal to the growth threshold: not joined
    block(image, 20, 4, 2, 2, 200);
    block(image, 22, 6, 2, 2, 200);  // touches the first block at a corner only
    image(40, 8).y = 100;            // above the growth threshold, no seed
    d(image);
    ASSERT_EQ(d.spot_positions().size(), 3u);
    EXPECT_FLOAT_EQ(d.spot_positions()[0].x(), 5.0f);
    EXPECT_FLOAT_EQ(d.spot_positions()[1].x(), 20.5f);
    EXPECT_FLOAT_EQ(d.spot_positions()[2].x(), 22.5f);
    EXPECT_EQ(image(6, 3).y, 32);
    EXPECT_EQ(image(40, 8).y, 100);
    d(image);
    EXPECT_TRUE(d.spot_positions().empty());

    // Only the low byte of the seed threshold counts: 300 acts as 44.
    auto dim = black(32, 8);
    dim(8, 4).y = 44;
    d.threshold_high() = 300;
    d(dim);
    EXPECT_EQ(d.spot_positions().size(), 1u);
}

TEST(spot_detection, tail_columns_narrow_images_and_a_whole_picture_spot)
{
    spot_detection d;
    d.spotsize() = 1;
    // Width 40: columns 32..39 are never seeds, but a fill crosses them.
    auto image = black(40, 10);
    block(image, 34, 2, 3, 2, 255);
    block(image, 28, 6, 9, 1, 255);
    image(30, 6).y = 255;
    d(image);
    EXPECT_EQ(d.spot_positions().size(), 1u);
    EXPECT_EQ(image(35, 2).y, 255);  // connected to no seed in a scanned group
    EXPECT_EQ(image(36, 6).y, 0);

    auto narrow = black(15, 10);
    block(narrow, 5, 3, 3, 3, 255);
    d(narrow);
    EXPECT_TRUE(d.spot_positions().empty());
    EXPECT_EQ(narrow(6, 4).y, 255);

    // A comb-shaped spot over a large picture: the fill keeps its segments
    // on the heap.
    bitmap<pixel_y_u8> big(2048, 1024, 16);
    big = pixel_y_u8{200};
    for (int x = 2; x < 2046; x += 2)
        for (int y = 1; y < 1022; ++y) big(x, y + (x % 4 == 0 ? 1 : 0)).y = 0;
    d(big);
    ASSERT_EQ(d.spot_positions().size(), 1u);
    for (int y = 0; y < 1024; y += 97)
        for (int x = 0; x < 2048; x += 13) ASSERT_EQ(big(x, y).y, 0) << x << " " << y;
}

}  // namespace
