// Chroma re-layouts and 16-bit alpha extraction: every routine against its
// reference in the shared harness (chroma_relayout_cases.cpp), then the
// worked values, among them the odd last chroma row of i420_to_nv16.
#include "codec/fxlib/planes/chroma_relayout.h"
#include "codec/fxlib/planes/plane_difference.h"

#include "codec/fxlib/tests/kernel_cases.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

TEST(fxlib_chroma_relayout, routines_match_the_reference)
{
    for (const fxlib_test::kernel_case& c : fxlib_test::chroma_relayout_cases()) fxlib_test::run_kernel_case(c);
}

TEST(fxlib_chroma_relayout, worked_values)
{
    // Height 5, width 7: three pairs per chroma row; rows 0-1 from source row
    // 0, rows 2-3 and the odd last row 4 from source row 1; byte 6 untouched.
    std::vector<uint8_t> y(7 * 5, 9), cb{1, 2, 3, 4, 5, 6}, cr{11, 12, 13, 14, 15, 16}, dy(7 * 5), dc(7 * 5, 0xEE);
    fxlib::i420_to_nv16(y.data(), 7, cb.data(), 3, cr.data(), 3, dy.data(), 7, dc.data(), 7, 7, 5);
    const std::vector<int> row0{1, 11, 2, 12, 3, 13, 0xEE}, row1{4, 14, 5, 15, 6, 16, 0xEE};
    for (int r = 0; r < 5; ++r)
        EXPECT_EQ(std::vector<int>(dc.begin() + 7 * r, dc.begin() + 7 * r + 7), r < 2 ? row0 : row1) << "row " << r;
    // Height 1: the luma row only.
    std::vector<uint8_t> one(8, 0xEE);
    fxlib::i420_to_nv16(y.data(), 7, cb.data(), 3, cr.data(), 3, dy.data(), 7, one.data(), 8, 7, 1);
    EXPECT_EQ(one, std::vector<uint8_t>(8, 0xEE));

    // 0x80 and 0x10 widen to the words 0x8000 and 0x1000 in both rows.
    const uint8_t u = 0x80, v = 0x10;
    uint16_t words[4] = {};
    fxlib::i420_uv_to_p216_uv(&u, 1, &v, 1, reinterpret_cast<uint8_t*>(words), 4, 1, 1);
    EXPECT_EQ(std::vector<int>(words, words + 4), (std::vector<int>{0x8000, 0x1000, 0x8000, 0x1000}));

    // Alpha of 16-bit pixels, nine wide: a vector step and a single pixel.
    std::vector<uint16_t> px;
    for (int i = 0; i < 9; ++i) {
        if (i % 2) px.insert(px.end(), {65535, 65535, 65535, 0});
        else px.insert(px.end(), {1, 2, 3, 65535});
    }
    std::vector<uint16_t> alpha(10, 7);
    fxlib::rgba64_to_a16(reinterpret_cast<const uint8_t*>(px.data()), 72, reinterpret_cast<uint8_t*>(alpha.data()),
                         18, 9, 1);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(alpha[i], i % 2 ? 0 : 65535) << i;
    EXPECT_EQ(alpha[9], 7);
}

TEST(fxlib_plane_difference, matches_the_reference_and_worked_values)
{
    for (const fxlib_test::kernel_case& c : fxlib_test::plane_difference_cases()) fxlib_test::run_kernel_case(c);
    // All 255 against all 0, width 1000, height 3, strides 1024 and 1040.
    std::vector<uint8_t> a(1024 * 3, 255), b(1040 * 3, 0);
    EXPECT_EQ(fxlib::sum_abs_diff_plane_u8(a.data(), 1024, b.data(), 1040, 1000, 3), 765000);
    EXPECT_EQ(fxlib::sum_abs_diff_plane_u8(b.data(), 1040, a.data(), 1024, 1000, 3), 765000);
    EXPECT_EQ(fxlib::sum_abs_diff_plane_u8(a.data(), 1024, a.data(), 1024, 1000, 3), 0);
    EXPECT_EQ(fxlib::sum_abs_diff_plane_u8(a.data(), 1024, b.data(), 1040, 1000, -2), 0);
}
