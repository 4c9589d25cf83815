// The constrained solver's worked weights, the skipped tail columns, the
// saturating composition and the edge counts.
#include <gtest/gtest.h>

#include <new>
#include <vector>

#include "vision/constrained_solver.h"

namespace {

using Kelvo::Bitmaps::bitmap;
using Kelvo::Bitmaps::pixel_bgra_u8;
using Zurudezave::Optic::constrained_solver;

// A picture of one grey with opaque alpha. The value must lie in 0..255, as the cast would wrap
// it.
bitmap<pixel_bgra_u8> flat(int v, int w = 8, int h = 4)
{
    bitmap<pixel_bgra_u8> b(w, h, 16);
    const auto c = static_cast<std::uint8_t>(v);
    b = pixel_bgra_u8{c, c, c, 255};
    return b;
}

TEST(constrained_solver, worked_weights)
{
    // With a single flat image over a black base the weight is target / image, limited to 0..1 and
    // stored with 1 as 255: 100 / 200 gives 128, and 150 / 100 is cut to 255.
    struct one_image { int image, target, weight; };
    for (const one_image& t : {one_image{90, 90, 255}, {200, 100, 128}, {100, 150, 255}, {100, 0, 0}}) {
        std::vector<bitmap<pixel_bgra_u8>> images;
        images.push_back(flat(t.image));
        // Starting from -1, which is no valid weight, shows that the solver wrote the value.
        int w = -1;
        constrained_solver(flat(0), images.data(), 1, flat(t.target), &w, nullptr);
        EXPECT_EQ(w, t.weight) << t.image << " " << t.target;
    }
    // Any two weights that add up to 1 would reproduce the target here; the solver is expected to
    // share it evenly.
    std::vector<bitmap<pixel_bgra_u8>> twins;
    twins.push_back(flat(60));
    twins.push_back(flat(60));
    int w2[2] = {-1, -1};
    constrained_solver(flat(0), twins.data(), 2, flat(60), w2, nullptr);
    EXPECT_EQ(w2[0], 128);
    EXPECT_EQ(w2[1], 128);

    // A black image: 0/0, which the clamp turns into 1.
    std::vector<bitmap<pixel_bgra_u8>> dark;
    dark.push_back(flat(0));
    int w3 = -1;
    constrained_solver(flat(0), dark.data(), 1, flat(50), &w3, nullptr);
    EXPECT_EQ(w3, 255);
}

TEST(constrained_solver, composition_and_tail_columns)
{
    // Width 6: pixels 4 and 5 take part in nothing and keep the base's value.
    auto base = flat(10, 6, 2);
    std::vector<bitmap<pixel_bgra_u8>> images;
    images.push_back(flat(255, 6, 2));
    for (int y = 0; y < 2; ++y) images[0](5, y) = {0, 0, 0, 0};  // would change the fit if counted
    auto target = flat(255, 6, 2);
    int w = 0;
    bitmap<pixel_bgra_u8> result;
    constrained_solver(base, images.data(), 1, target, &w, &result);
    // The fit leaves the base out: full weight is expected although the base already adds 10.
    // Taking the base off first would give 245 / 255, about 0.96.
    EXPECT_EQ(w, 255);
    // The result bitmap came in default-constructed, so the solver gives it its size.
    ASSERT_EQ(result.xres(), 6);
    EXPECT_EQ(result(0, 0).b, 255);  // 10 + 254, saturated
    EXPECT_EQ(result(3, 1).a, 255);
    EXPECT_EQ(result(4, 0).g, 10);
    EXPECT_EQ(result(5, 1).a, 255);

    // Four columns leave no tail, and a black base adds nothing, so the scaled image shows by
    // itself without saturation.
    auto small = flat(0, 4, 1);
    std::vector<bitmap<pixel_bgra_u8>> one;
    one.push_back(flat(255, 4, 1));
    constrained_solver(small, one.data(), 1, flat(255, 4, 1), &w, &result);
    EXPECT_EQ(result(0, 0).r, 254);  // 255 * 255 >> 8

    // With no images the null pointer is accepted, the weight is not written and the result is a
    // copy of the base, tail columns included. A negative count throws instead.
    int untouched = 77;
    bitmap<pixel_bgra_u8> copy;
    constrained_solver(base, nullptr, 0, target, &untouched, &copy);
    EXPECT_EQ(untouched, 77);
    EXPECT_EQ(copy(5, 1).r, 10);
    EXPECT_THROW(constrained_solver(base, nullptr, -1, target, &untouched, &copy), std::bad_alloc);
}

}  // namespace
