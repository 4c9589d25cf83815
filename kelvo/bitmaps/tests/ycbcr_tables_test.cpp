/*
 * Pins rows 0, 128 and 255 of the colour conversion tables, along with the constants used beside
 * them. A conversion adds one row per input channel, lane by lane, so constant offsets need to sit
 * in just one of the three tables.
 */
#include "kelvo/bitmaps/ycbcr_tables.h"

#include <gtest/gtest.h>

#include <array>

namespace Kelvo::Bitmaps::detail {
namespace {

using lanes = std::array<int, 4>;
lanes of(const table_entry& e) { return {e.lane[0], e.lane[1], e.lane[2], e.lane[3]}; }

TEST(YcbcrTables, RgbToYcbcrRows)
{
    struct row {
        int i;
        lanes r, g, b;
    };
    // Row 0 of r holds the offsets while g and b start at zero. For grey 128, lane 0 sums to 1753
    // - 595 + 899 = 2057, next to the 2056 of black.
    for (const row& x : {row{0, {2056, 528, 2056, 528}, {0, 0, 0, 0}, {0, 0, 0, 0}},
                         row{128, {1753, 1580, 2955, 1580}, {-595, 2064, -753, 2064}, {899, 401, -145, 401}},
                         row{255, {1453, 2624, 3847, 2624}, {-1186, 4112, -1501, 4112}, {1791, 799, -289, 799}}}) {
        EXPECT_EQ(of(rgb_to_ycbcr_table.r[x.i]), x.r) << x.i;
        EXPECT_EQ(of(rgb_to_ycbcr_table.g[x.i]), x.g) << x.i;
        EXPECT_EQ(of(rgb_to_ycbcr_table.b[x.i]), x.b) << x.i;
    }
}

TEST(YcbcrTables, YcbcrToRgbRows)
{
    struct row {
        int i;
        lanes y, cb, cr;
    };
    for (const row& x : {row{0, {-8862, 4336, -7133, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}},
                         row{128, {-4094, 9103, -2365, 0}, {8266, -1602, 0, 0}, {0, -3330, 6537, 0}},
                         row{255, {637, 13834, 2365, 0}, {16467, -3191, 0, 0}, {0, -6634, 13023, 0}}}) {
        EXPECT_EQ(of(ycbcr_to_rgb_table.y[x.i]), x.y) << x.i;
        lanes with_alpha = x.y;
        with_alpha[3] = 8160;
        EXPECT_EQ(of(ycbcr_to_rgb_table.y_alpha[x.i]), with_alpha) << x.i;
        EXPECT_EQ(of(ycbcr_to_rgb_table.cb[x.i]), x.cb) << x.i;
        EXPECT_EQ(of(ycbcr_to_rgb_table.cr[x.i]), x.cr) << x.i;
    }
    // This is cb[128] + cr[128] added beforehand: lane 1 is -1602 - 3330 = -4932.
    EXPECT_EQ(of(neutral_chroma), (lanes{8266, -4932, 6537, 0}));
    // The masks clear lane 3 or lane 1, the two lanes that hold equal values in the RGB rows.
    EXPECT_EQ(of(first_pixel_mask), (lanes{-1, -1, -1, 0}));
    EXPECT_EQ(of(second_pixel_mask), (lanes{-1, 0, -1, -1}));
}

}  // namespace
}  // namespace Kelvo::Bitmaps::detail
