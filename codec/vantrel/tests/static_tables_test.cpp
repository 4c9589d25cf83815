/*
 * Checks both byte tables against hand-worked rows, including the ends 0 and 0xFF.
 */
#include "codec/vantrel/static_tables.h"

#include <gtest/gtest.h>

TEST(vantrel_static_tables, bit_tables_hold_their_values)
{
    ASSERT_TRUE(vantrel::init_static_tables());
    const auto& ones = vantrel::trailing_ones_table();
    const auto& length = vantrel::bit_length_table();
    // 0xBF tells the two counts apart: its clear bit 6 ends the ones at 6, while bit 7 makes the
    // length 8.
    struct row { unsigned value, ones, length; };
    for (row r : {row{0, 0, 0}, row{1, 1, 1}, row{2, 0, 2}, row{7, 3, 3}, row{0x7F, 7, 7},
                  row{0x80, 0, 8}, row{0xBF, 6, 8}, row{0xFF, 8, 8}}) {
        EXPECT_EQ(ones[r.value], r.ones) << r.value;
        EXPECT_EQ(length[r.value], r.length) << r.value;
    }
}
