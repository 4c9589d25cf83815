// The slice walk covers every pixel of the picture exactly once, in the
// macroblock counts the decoder's slice layout reads.
#include "codec/vantrel/slices/slice_walk.h"

#include "codec/vantrel/frame/slice_layout.h"

#include <gtest/gtest.h>

#include <vector>

namespace vantrel {
namespace {

TEST(slice_walk, covers_every_pixel_once_with_the_decoders_macroblock_counts)
{
    const struct {
        std::int32_t width, lines;
    } cases[] = {{1, 1}, {15, 17}, {16, 16}, {17, 1}, {33, 47}, {48, 64}, {31, 65}, {1920, 1080}, {720, 243}};
    for (const auto c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.lines));
        // One counter per pixel, shared by the four slices, so a pixel visited by two different
        // slices shows up just as one visited twice within a slice.
        std::vector<int> covered(std::size_t(c.width) * c.lines, 0);
        const slice_layout layout{c.width, c.lines};
        for (int k = 0; k < 4; ++k) {
            std::int64_t count = 0;
            // The walk is given twice the line count, here and in the next test, where 80 stands
            // for 40 lines.
            walk_slice(c.width, c.lines * 2, k, [&](const slice_macroblock& mb) {
                ++count;
                for (std::int32_t y = 0; y < mb.rows; ++y)
                    for (std::int32_t x = 0; x < mb.columns; ++x)
                        ++covered[std::size_t(mb.strip * 16 + y) * c.width + std::size_t(mb.column * 16 + x)];
                return true;
            });
            EXPECT_EQ(count, layout.macroblocks_in_slice(k)) << "slice " << k;
        }
        // A gap leaves a 0 and an overlap a 2 or more, so either makes the number of ones fall
        // short of the pixel count.
        EXPECT_EQ(std::count(covered.begin(), covered.end(), 1), std::ptrdiff_t(covered.size()));
    }
}

TEST(slice_walk, forty_lines_give_two_full_strips_a_bottom_strip_and_the_edge_in_slice_three)
{
    struct seen {
        std::int32_t strip, column, rows, columns;
        bool starts_run;
    };
    std::vector<seen> by_slice[4];
    // A width of 35 is two whole columns and 3 pixels over, so the edge macroblocks are column 2.
    for (int k = 0; k < 4; ++k)
        walk_slice(35, 80, k, [&](const slice_macroblock& mb) {
            by_slice[k].push_back({mb.strip, mb.column, mb.rows, mb.columns, mb.starts_run});
            return true;
        });
    auto strips = [](const std::vector<seen>& v) {
        std::vector<std::int32_t> out;
        // Packs a macroblock into one number, strip * 100 + column * 10, plus 1 if its row count
        // is not 16: strip 2, column 1 with 8 rows gives 211.
        for (const seen& s : v) out.push_back(s.strip * 100 + s.column * 10 + (s.rows == 16 ? 0 : 1));
        return out;
    };
    EXPECT_EQ(strips(by_slice[0]), (std::vector<std::int32_t>{0, 10}));
    EXPECT_EQ(strips(by_slice[1]), (std::vector<std::int32_t>{100, 110}));
    EXPECT_EQ(strips(by_slice[2]), (std::vector<std::int32_t>{201, 211}));
    // The edge column of three pixels, one macroblock per strip, top first,
    // each starting its predictors afresh.
    ASSERT_EQ(by_slice[3].size(), 3u);
    for (std::int32_t s = 0; s < 3; ++s) {
        EXPECT_EQ(by_slice[3][std::size_t(s)].strip, s);
        EXPECT_EQ(by_slice[3][std::size_t(s)].column, 2);
        EXPECT_EQ(by_slice[3][std::size_t(s)].columns, 3);
        EXPECT_TRUE(by_slice[3][std::size_t(s)].starts_run);
    }
    // Two full strips take 32 of the 40 lines and leave 8.
    EXPECT_EQ(by_slice[3][2].rows, 8);
    // Column 1 follows column 0 in the same strip, so it carries on that run.
    EXPECT_FALSE(by_slice[2][1].starts_run);
}

}  // namespace
}  // namespace vantrel
