// Grey to BGRA and alpha range expansion: both entries against their
// references in the shared harness (expand_cases.cpp), the row kernels at
// every short count, and the worked values of each rule.
#include "codec/fxlib/expand/alpha_range.h"
#include "codec/fxlib/expand/gray_to_bgra.h"

#include "codec/fxlib/tests/kernel_cases.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using fxlib_test::full_range_alpha;

TEST(fxlib_expand, entries_match_the_reference)
{
    for (const fxlib_test::kernel_case& c : fxlib_test::expand_cases()) fxlib_test::run_kernel_case(c);
}

TEST(fxlib_expand, row_kernels_write_only_their_row)
{
    // Every count up to two blocks and beyond, every variant, on buffers with
    // a guard byte after the row.
    using row = void (*)(const uint8_t*, uint8_t*, int32_t);
    const row gray[] = {fxlib::y8_to_bgra_aa, fxlib::y8_to_bgra_au, fxlib::y8_to_bgra_ua, fxlib::y8_to_bgra_uu};
    const row alpha[] = {fxlib::expand_alpha_range_aa, fxlib::expand_alpha_range_au, fxlib::expand_alpha_range_ua,
                         fxlib::expand_alpha_range_uu};
    for (int v = 0; v < 4; ++v) {
        for (int32_t n = -1; n <= 40; ++n) {
            alignas(16) uint8_t src[4 * 41], dst[4 * 41 + 16];
            fxlib_test::fill_random(src, sizeof src, uint32_t(n + 7));
            std::fill(std::begin(dst), std::end(dst), uint8_t(0xEE));
            gray[v](src, dst, n);
            for (int32_t i = 0; i < 4 * 41 + 16; ++i) {
                const int want = i >= 4 * n ? 0xEE : i % 4 == 3 ? 255 : src[i / 4];
                ASSERT_EQ(dst[i], want) << "y8_to_bgra variant " << v << " count " << n << " byte " << i;
            }
            std::fill(std::begin(dst), std::end(dst), uint8_t(0xEE));
            alpha[v](src, dst, n);
            for (int32_t i = 0; i < 4 * 41 + 16; ++i) {
                const int want = i >= 4 * n ? 0xEE : i % 4 == 3 ? full_range_alpha(src[i]) : src[i];
                ASSERT_EQ(dst[i], want) << "expand_alpha_range variant " << v << " count " << n << " byte " << i;
            }
        }
    }
}

TEST(fxlib_expand, worked_values)
{
    // Alpha at every value, in a block (the first 8 of 9 pixels) and in the
    // single-pixel tail (the 9th), with colour bytes 0 and 255 beside it.
    struct value {
        int a, want;
    };
    const value table[] = {{0, 0},     {16, 0},    {17, 0},    {18, 1},    {19, 2},   {20, 3},
                           {126, 128}, {127, 129}, {128, 130}, {232, 252}, {233, 253}, {234, 255},
                           {235, 255}, {255, 255}};
    for (const value& t : table) {
        std::vector<uint8_t> src(9 * 4), dst(9 * 4, 0xEE);
        for (int i = 0; i < 9; ++i) {
            src[4 * i] = 0;
            src[4 * i + 1] = 255;
            src[4 * i + 2] = uint8_t(i);
            src[4 * i + 3] = uint8_t(t.a);
        }
        fxlib::alpha_video_to_full_range(src.data(), 36, dst.data(), 36, 9, 1);
        for (int i = 0; i < 9; ++i) {
            EXPECT_EQ(dst[4 * i + 3], t.want) << "alpha " << t.a << " pixel " << i;
            EXPECT_EQ(dst[4 * i], 0);
            EXPECT_EQ(dst[4 * i + 1], 255);
            EXPECT_EQ(dst[4 * i + 2], i);
        }
    }
    // Grey 0, 16 and 255 unchanged in the colour bytes, opaque, nine wide.
    for (int v : {0, 16, 255}) {
        std::vector<uint8_t> src(9, uint8_t(v)), dst(36, 0);
        fxlib::gray8_to_bgra(src.data(), 9, dst.data(), 36, 9, 1);
        for (int i = 0; i < 9; ++i)
            EXPECT_EQ(std::vector<int>(dst.begin() + 4 * i, dst.begin() + 4 * i + 4), (std::vector<int>{v, v, v, 255}));
    }
}
