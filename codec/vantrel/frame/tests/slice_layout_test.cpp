/*
 * Checks how a picture's macroblock rows are shared out among four slices. slice_layout gives
 * slice s the full rows s, s + 4, s + 8 and so on, and puts a last row of fewer than 16 lines in
 * the slice whose turn comes next; row_frame_rows instead gives each slice one unbroken run of
 * rows. The tests compare both with fixed tables, then add up the slices' shares to see that they
 * make up the whole picture.
 */
#include "codec/vantrel/frame/slice_layout.h"

#include <gtest/gtest.h>

#include <vector>

namespace vantrel {
namespace {

// The partial row's index equals full_rows(), as rows count from 0, and it goes last because it
// lies below the full rows.
std::vector<int> rows_of(const slice_layout& l, int s)
{
    std::vector<int> rows;
    for (int n = 0; n < l.full_rows_in_slice(s); ++n) rows.push_back(slice_layout::full_row(s, n));
    if (l.has_partial_row(s)) rows.push_back(l.full_rows());
    return rows;
}

TEST(SliceLayout, HeightOf80)
{
    const slice_layout l{64, 80};
    EXPECT_EQ(rows_of(l, 0), (std::vector<int>{0, 4}));
    EXPECT_EQ(rows_of(l, 1), (std::vector<int>{1}));
    EXPECT_EQ(rows_of(l, 2), (std::vector<int>{2}));
    EXPECT_EQ(rows_of(l, 3), (std::vector<int>{3}));
}

TEST(SliceLayout, Progressive1080)
{
    const slice_layout l{1920, 1080};
    // 67 rows of 16 lines cover 1072 lines and leave 8; 67 % 4 = 3 puts the partial row in slice
    // 3.
    EXPECT_EQ(l.full_rows(), 67);
    EXPECT_EQ(l.partial_lines(), 8);
    const auto s0 = rows_of(l, 0);
    ASSERT_EQ(s0.size(), 17u);
    EXPECT_EQ(s0.front(), 0);
    EXPECT_EQ(s0.back(), 64);
    const auto s3 = rows_of(l, 3);
    ASSERT_EQ(s3.size(), 17u);
    EXPECT_EQ(s3[15], 63);
    EXPECT_EQ(s3.back(), 67);  // the partial row
    for (int s = 0; s < 4; ++s) EXPECT_EQ(l.edge_macroblocks(s), 0);
    std::int64_t total = 0;
    for (int s = 0; s < 4; ++s) total += l.macroblocks_in_slice(s);
    EXPECT_EQ(total, 120 * 68);
}

TEST(SliceLayout, EdgeColumnsAndPartialRows)
{
    // A partial_slice of -1 matches no s, so no slice may then have a partial row. For 1918 x
    // 1080, 119 columns fill 1904 pixels and leave an edge 14 wide; 67 full rows and a partial one
    // give 68 edge macroblocks, all in slice 3.
    struct row {
        int width, lines;
        int columns, edge_width, full_rows, partial, edge_mbs, partial_slice;
    };
    const row rows[] = {
        {1918, 1080, 119, 14, 67, 8, 68, 3},
        {1920, 540, 120, 0, 33, 12, 0, 1},  // one field of a 1080-line frame
        {1, 1, 0, 1, 0, 1, 1, 0},
        {15, 17, 0, 15, 1, 1, 2, 1},
        {17, 15, 1, 1, 0, 15, 1, 0},
        {33, 49, 2, 1, 3, 1, 4, 3},
        {16, 16, 1, 0, 1, 0, 0, -1},
    };
    for (const auto& r : rows) {
        const slice_layout l{r.width, r.lines};
        EXPECT_EQ(l.columns(), r.columns) << r.width << "x" << r.lines;
        EXPECT_EQ(l.edge_width(), r.edge_width) << r.width << "x" << r.lines;
        EXPECT_EQ(l.full_rows(), r.full_rows) << r.width << "x" << r.lines;
        EXPECT_EQ(l.partial_lines(), r.partial) << r.width << "x" << r.lines;
        EXPECT_EQ(l.edge_macroblocks(3), r.edge_mbs) << r.width << "x" << r.lines;
        std::int64_t total = 0;
        for (int s = 0; s < 4; ++s) {
            EXPECT_EQ(l.has_partial_row(s), s == r.partial_slice) << r.width << "x" << r.lines << " " << s;
            total += l.macroblocks_in_slice(s);
        }
        // Every macroblock of the picture is coded exactly once.
        EXPECT_EQ(total, std::int64_t((r.width + 15) / 16) * ((r.lines + 15) / 16)) << r.width << "x" << r.lines;
    }
}

// The expected counts follow a running boundary of rows * (s + 1) / 4, rounded down: 7 rows give
// boundaries 1, 3, 5 and 7, hence runs of 1, 2, 2 and 2.
TEST(SliceLayout, RowFrameDealing)
{
    struct row {
        int rows;
        int counts[4];
    };
    const row rows[] = {{68, {17, 17, 17, 17}}, {1, {0, 0, 0, 1}}, {5, {1, 1, 1, 2}}, {7, {1, 2, 2, 2}}, {0, {0, 0, 0, 0}}};
    for (const auto& r : rows) {
        int first = 0;
        for (int s = 0; s < 4; ++s) {
            const row_run run = row_frame_rows(r.rows, s);
            EXPECT_EQ(run.first, first) << r.rows << " " << s;
            EXPECT_EQ(run.count, r.counts[s]) << r.rows << " " << s;
            first += run.count;
        }
        EXPECT_EQ(first, r.rows);
    }
}

}  // namespace
}  // namespace vantrel
