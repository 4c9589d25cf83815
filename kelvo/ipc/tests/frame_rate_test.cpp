/*
 * Checks frame rates held as a numerator and denominator, and the mapping of H.273 video codes to
 * the library's own enumerations. The rate checks cover comparison, rounding, subtraction and
 * frame durations; the colour checks run a table of codes through three mapping functions.
 */
#include "kelvo/ipc/frame_rate.h"

#include <gtest/gtest.h>

using namespace Kelvo::Zuzuzerodured3;
using namespace Kelvo::Zuzuzerodured3::video;
using namespace Kelvo::Zuzuzerodured3::utilities;

TEST(kc3_frame_rate, worked_examples)
{
    EXPECT_TRUE(frame_rate_type_25 == frame_rate_type(25, 1));
    EXPECT_FALSE(frame_rate_type_25 < frame_rate_type(25, 1));
    const frame_rate_type ntsc(30000, 1001);
    // 30000 / 1001 is about 29.97, and the conversion rounds it to 30 instead of truncating to 29.
    EXPECT_EQ(int(ntsc), 30);
    EXPECT_NEAR(ntsc.frames_per_second(), 29.97002997, 1e-8);
    // 10000000 * 1001 / 30000 is 333666.67, rounded up to 333667.
    EXPECT_EQ(ntsc.frame_time(10000000), 333667);
    EXPECT_EQ(frame_rate_type(25, 1).frame_time(10000000), 400000);
    EXPECT_NEAR(frame_rate_type_59_94.time_in_ms(), 16.683333, 1e-6);
    // Built from two rates, it holds their difference over the product of the denominators,
    // unreduced: (30000 - 24000) * 1001 over 1001 * 1001.
    const frame_rate_type diff(ntsc, frame_rate_type_23_97);
    EXPECT_EQ(diff.n(), 6000 * 1001);
    EXPECT_EQ(diff.d(), 1001 * 1001);
    EXPECT_TRUE(frame_rate_type_24 < frame_rate_type_30);
    EXPECT_TRUE(frame_rate_type_60 >= frame_rate_type_59_94);
    EXPECT_TRUE(frame_rate_type() == frame_rate_type_29_97);
    EXPECT_FLOAT_EQ(float(frame_rate_type_30), 30.0f);
    frame_rate_type r;
    r.n() = 50;
    r.d() = 1;
    EXPECT_DOUBLE_EQ(r.time_in_s(), 0.02);
}

TEST(kc3_colour, h273_mappings)
{
    const struct {
        uint8_t code;
        // Each code goes through all three functions, though H.273 numbers each property
        // separately. Codes 0 and 255 show the fallback value 1.
        unsigned primaries, transfer, matrix;
    } rows[] = {{1, 1, 1, 1}, {5, 0, 0, 0}, {6, 0, 0, 0}, {9, 2, 1, 2}, {14, 1, 1, 1}, {16, 1, 3, 1},
                {18, 1, 2, 1}, {0, 1, 1, 1}, {255, 1, 1, 1}};
    for (const auto& r : rows) {
        EXPECT_EQ(unsigned(h273_to_kc3_color_primaries(r.code)), r.primaries) << int(r.code);
        EXPECT_EQ(unsigned(h273_to_kc3_transfer_function(r.code)), r.transfer) << int(r.code);
        EXPECT_EQ(unsigned(h273_to_kc3_matrix_coefficients(r.code)), r.matrix) << int(r.code);
    }
    EXPECT_EQ(matrix_coefficients_from_color_primaries(color_primaries_bt601), matrix_coefficients_bt601);
    EXPECT_EQ(matrix_coefficients_from_color_primaries(color_primaries_bt2020), matrix_coefficients_bt2020);
    EXPECT_EQ(matrix_coefficients_from_color_primaries(e_color_primaries(7)), matrix_coefficients_bt709);
}
