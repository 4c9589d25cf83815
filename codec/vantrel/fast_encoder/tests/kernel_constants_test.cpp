/*
 * Recomputes the transform and colour tables from their formulas, or checks them against sums and
 * symmetries, so that a mistyped constant shows up here and not as a small error in coded
 * pictures. The tests only read the tables and share no state.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "codec/vantrel/encoder/kernel_constants.h"

namespace vantrel {
namespace {

TEST(KernelConstants, TransformSetsAreTheRoundedCosineProducts)
{
    const int factor_of_set[4] = {4, 1, 2, 3};
    // Index 4 comes first, as in the list of members below; its cosine is the 1 / sqrt(2) of the
    // DC term. In set 0, k4 is 32768 * 0.5 = 16384.
    const int index[7] = {4, 1, 2, 3, 5, 6, 7};
    for (std::size_t s = 0; s < 4; ++s) {
        const fdct_row_set& k = fdct_row_sets[s];
        const int values[7] = {k.k4, k.k1, k.k2, k.k3, k.k5, k.k6, k.k7};
        for (int i = 0; i < 7; ++i)
            EXPECT_EQ(values[i], std::lround(32768 * std::cos(factor_of_set[s] * M_PI / 16) * std::cos(index[i] * M_PI / 16)))
                << s << "/" << i;
    }
    // Rows 5, 6 and 7 share the sets of rows 3, 2 and 1, and rows 0 and 4 share one.
    for (int v = 0; v < 8; ++v) EXPECT_EQ(factor_of_set[fdct_set_of_row[static_cast<std::size_t>(v)]], v == 0 || v == 4 ? 4 : v < 4 ? v : 8 - v);
    EXPECT_EQ(fdct_tan1, std::lround(65536 * std::tan(M_PI / 16)));
    EXPECT_EQ(fdct_tan2, std::lround(65536 * std::tan(M_PI / 8)));
    // The full tangent would be 43790, above the signed 16-bit maximum of 32767; less one it is
    // -21746.
    EXPECT_EQ(fdct_tan3_minus_1, std::lround(65536 * (std::tan(3 * M_PI / 16) - 1)));
    EXPECT_EQ(fdct_cos4, std::lround(32768 * std::cos(M_PI / 4)));
    int sixes = 0, tens = 0;
    for (int v = 0; v < 8; ++v)
        for (int u = 0; u < 8; ++u) {
            sixes += fdct_rounding(v, u) == 6;
            tens += fdct_rounding(v, u) == 10;
        }
    EXPECT_EQ(sixes, 4);
    EXPECT_EQ(tens, 1);
    EXPECT_EQ(fdct_rounding(1, 0), 10);
}

TEST(KernelConstants, ColourMatrices)
{
    const vector16& y709_rgb = ycbcr_matrix_table[matrix_bt709_rgb][0];
    EXPECT_EQ(y709_rgb, (vector16{47, 157, 16, 0, 47, 157, 16, 0}));
    EXPECT_EQ(ycbcr_matrix_table[matrix_bt601_bgr][2], (vector16{-18, -94, 112, 0, -18, -94, 112, 0}));
    // The B, G, R matrices are the R, G, B ones with bytes 0 and 2 swapped;
    // Y weights sum to 220/256 of the range, Cr's to 0 and Cb's to -1 (the
    // rounding of the published weights).
    for (std::size_t m = 0; m < 2; ++m)
        for (std::size_t row = 0; row < 3; ++row) {
            // Relies on the matrix numbering: the two B, G, R matrices come first, and each has
            // its R, G, B partner two places on.
            const vector16& bgr = ycbcr_matrix_table[m][row];
            const vector16& rgb = ycbcr_matrix_table[m + 2][row];
            EXPECT_EQ(bgr[0], rgb[2]);
            EXPECT_EQ(bgr[1], rgb[1]);
            EXPECT_EQ(bgr[2], rgb[0]);
            EXPECT_EQ(bgr[0] + bgr[1] + bgr[2], row == 0 ? 220 : row == 1 ? -1 : 0) << m << "/" << row;
        }
    EXPECT_EQ(level_offsets[0][15], 1024);
    EXPECT_EQ(level_offsets[1][0], 128);
}

}  // namespace
}  // namespace vantrel
