/*
 * Checks the two ways of bilinear sampling, which treat positions and borders differently. The
 * free function takes float positions with pixel centres at .5 and blends in zeros beyond the
 * border. The sampler objects take fixed-point positions, 256 to a pixel with pixel 0 at 0, and
 * either clamp them (sample) or refuse those out of range (sample_edge).
 */
#include "kelvo/bitmaps/sample.h"

#include <gtest/gtest.h>

#include <array>

namespace Kelvo::Bitmaps::sample {
namespace {

std::array<int, 4> of(const pixel_bgra_u8& p) { return {p.b, p.g, p.r, p.a}; }

TEST(SampleBilinear, FreeFunctionFadesOutsideTheBitmap)
{
    bitmap<pixel_bgra_u8> img(2, 2, 0, 0);
    img(0, 0) = {200, 101, 3, 255};
    img(1, 0) = {0, 0, 0, 0};
    img(0, 1) = {100, 100, 100, 100};
    img(1, 1) = {50, 50, 50, 50};
    struct row {
        float x, y;
        std::array<int, 4> expected;
    };
    // At (1, 1) the four pixels weigh a quarter each: blue is (200 + 0 + 100 + 50) / 4 = 87.5,
    // rounded to 88.
    for (const row& r : {row{0.5f, 0.5f, {200, 101, 3, 255}},
                         row{0.0f, 0.0f, {50, 25, 1, 64}},  // a quarter, halves rounded up
                         row{1.0f, 0.5f, {100, 51, 2, 128}},
                         row{1.0f, 1.0f, {88, 63, 38, 101}},
                         row{-3.0f, 0.5f, {0, 0, 0, 0}},
                         row{1e30f, 0.5f, {0, 0, 0, 0}}}) {
        EXPECT_EQ(of(bilinear(img, r.x, r.y)), r.expected) << r.x << "," << r.y;
    }

    bitmap<pixel_bgra_f32> f(1, 1, 0, 0);
    f(0, 0) = {1.0f, 0.5f, 0.25f, 1.0f};
    const pixel_bgra_f32 quarter = bilinear(f, 0.0f, 0.0f);
    EXPECT_FLOAT_EQ(quarter.b, 0.25f);
    EXPECT_FLOAT_EQ(quarter.a, 0.25f);
}

TEST(SampleBilinear, FixedPointSamplerClampsAndChecksEdges)
{
    bitmap<pixel_bgra_u8> img(4, 3, 0, 0);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) img(x, y) = {std::uint8_t(10 * x), std::uint8_t(50 * y), std::uint8_t(x + y), 255};
    const bilinear_bgra_u8 s(img);
    // The limit is (4 - 1) * 256 - 1, the last position that still has a right-hand neighbour to
    // blend with.
    EXPECT_EQ(s.x_limit, 767);
    EXPECT_EQ(s.y_limit, 511);

    pixel_bgra_u8 out{}, at_limit{};
    s.sample(out, -100, 10000);
    s.sample(at_limit, 0, 511);
    EXPECT_EQ(of(out), of(at_limit));
    pixel_bgra_u8 untouched{1, 2, 3, 4};
    // A refused position leaves the output as it was, so callers must look at the result before
    // using the pixel.
    EXPECT_FALSE(s.sample_edge(untouched, -100, 10000));
    EXPECT_EQ(of(untouched), (std::array<int, 4>{1, 2, 3, 4}));
    EXPECT_FALSE(s.sample_edge(untouched, 768, 0));
    EXPECT_TRUE(s.sample_edge(untouched, 767, 511));

    s.sample(out, 256, 0);
    EXPECT_EQ(of(out), of(img(1, 0)));
    s.sample(out, 128, 0);
    EXPECT_EQ(of(out), (std::array<int, 4>{5, 0, 0, 255}));  // average of (0,0) and (1,0), truncated
    s.sample(out, 256 * 3, 256 * 2);                         // clamped to 767, 511
    // 767 is column 2 with fraction 255, so the last column gets 255/256 of the weight at most:
    // 7670 / 256 is cut to 29.
    EXPECT_EQ(out.b, (20 * 1 + 30 * 255) / 256);

    // Too small to have neighbours: sampling stays inside the one pixel.
    bitmap<pixel_y_u8> one(1, 1, 0, 0);
    one(0, 0).y = 77;
    const bilinear_y_u8 tiny(one);
    pixel_y_u8 y{};
    tiny.sample(y, 5000, 5000);
    EXPECT_EQ(y.y, 77);
    bilinear_y_u8 none;
    none.sample(y, 0, 0);  // an unbound sampler reads nothing
    EXPECT_EQ(y.y, 77);
}

}  // namespace
}  // namespace Kelvo::Bitmaps::sample
