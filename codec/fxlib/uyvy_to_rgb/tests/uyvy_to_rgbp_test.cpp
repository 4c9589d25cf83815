// UYVY to planar RGB: the entries and the selector against the formulas in the
// shared harness (uyvy_to_rgbp_cases.cpp), and the worked values of a pair in
// a 16-pixel step and in the tail.
#include "codec/fxlib/uyvy_to_rgb/uyvy_to_rgbp.h"

#include "codec/fxlib/tests/kernel_cases.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

TEST(fxlib_uyvy_to_rgbp, entries_match_the_reference)
{
    for (const fxlib_test::kernel_case& c : fxlib_test::uyvy_to_rgbp_cases()) fxlib_test::run_kernel_case(c);
}

TEST(fxlib_uyvy_to_rgbp, worked_values)
{
    // Runs of n pixels of one pair; pixels 0 and 1 lie in a 16-pixel step when
    // n is 18, and the last two (16 and 17) in the tail.
    struct golden {
        int matrix;
        std::array<uint8_t, 4> pair;  // Cb, Y0, Cr, Y1
        std::array<int, 3> step0, step1, tail0, tail1;  // R, G, B
    };
    const golden table[] = {
        {601, {128, 16, 128, 16}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
        {709, {128, 235, 128, 235}, {253, 253, 253}, {253, 253, 253}, {253, 253, 253}, {253, 253, 253}},
        {601, {128, 128, 128, 128}, {129, 129, 129}, {129, 129, 129}, {129, 129, 129}, {129, 129, 129}},
        {601, {90, 81, 240, 81}, {253, 0, 0}, {254, 0, 0}, {253, 0, 0}, {253, 0, 0}},
        {709, {90, 81, 240, 81}, {255, 24, 0}, {255, 24, 0}, {255, 23, 0}, {255, 23, 0}},
        {601, {255, 255, 255, 255}, {255, 124, 255}, {255, 124, 255}, {255, 123, 255}, {255, 123, 255}},
    };
    for (const golden& g : table) {
        const int n = 18;
        std::vector<uint8_t> src;
        for (int k = 0; k < n / 2; ++k) src.insert(src.end(), g.pair.begin(), g.pair.end());
        std::vector<uint8_t> r(n), gr(n), b(n);
        fxlib::uyvy_to_rgbp(src.data(), 2 * n, r.data(), gr.data(), b.data(), n, n, 1, g.matrix);
        auto at = [&](int i) { return std::array<int, 3>{r[i], gr[i], b[i]}; };
        EXPECT_EQ(at(0), g.step0) << g.matrix << " pair " << int(g.pair[0]);
        EXPECT_EQ(at(1), g.step1) << g.matrix << " pair " << int(g.pair[0]);
        EXPECT_EQ(at(16), g.tail0) << g.matrix << " pair " << int(g.pair[0]);
        EXPECT_EQ(at(17), g.tail1) << g.matrix << " pair " << int(g.pair[0]);
    }
}
