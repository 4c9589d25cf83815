// The DCT tables follow the cosine rule and the layouts the DCT passes read;
// the scalar multipliers follow their trigonometric definitions.
#include "codec/fxlib/constants/constant_vectors.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

const double pi = std::acos(-1.0);

// c_j of a table of kind k.
int16_t coefficient(int k, int j)
{
    // Rounding to nearest matters, as a bare cast would truncate: for k = 4 and j = 2 the product
    // is about 21406.73, which has to become 21407. The largest value used, 31521 for k = 1 and j
    // = 1, still fits a signed word.
    return int16_t(std::lround(32768.0 * std::cos(k * pi / 16) * std::cos(j * pi / 16)));
}

bool aligned16(const void* p) { return (reinterpret_cast<uintptr_t>(p) & 15) == 0; }

// The four vectors of a table of kind k from the layout rule; c(j) and
// n(j) = -c(j).
std::vector<int16_t> forward_layout(int k)
{
    auto c = [k](int j) { return coefficient(k, j); };
    auto n = [k](int j) { return int16_t(-coefficient(k, j)); };
    // The layout is spelled out again here instead of being shared with the table macros, so a
    // swapped entry or a lost sign on either side shows up as a mismatch.
    return {c(4), c(4), c(1), c(3), n(6), n(2), n(1), n(5),  //
            c(4), c(4), c(5), c(7), c(2), c(6), c(3), n(7),  //
            c(4), n(4), c(5), n(1), c(2), n(6), c(3), n(1),  //
            n(4), c(4), c(7), c(3), c(6), n(2), c(7), n(5)};
}

std::vector<int16_t> inverse_layout(int k)
{
    auto c = [k](int j) { return coefficient(k, j); };
    auto n = [k](int j) { return int16_t(-coefficient(k, j)); };
    return {c(4), c(2), c(4), c(6), c(4), n(6), c(4), n(2),  //
            c(4), c(6), n(4), n(2), n(4), c(2), c(4), n(6),  //
            c(1), c(3), c(3), n(7), c(5), n(1), c(7), n(5),  //
            c(5), c(7), n(1), n(5), c(7), c(3), c(3), n(1)};
}

}  // namespace

TEST(fxlib_constants, dct_row_tables_follow_the_cosine_rule)
{
    // Table kind per block row: 4 for rows 0 and 4, 1 for 1 and 7, 2 for 2 and 6, 3 for 3 and 5.
    const int kind_of_row[8] = {4, 1, 2, 3, 4, 3, 2, 1};
    // Going over all eight block rows, not just the four tables, also tests dct_row_table_for.
    // Table number and kind are different things: row 0 uses table 0, which holds kind 4, and row
    // 5 uses table 3, which holds kind 3.
    for (int row = 0; row < 8; ++row) {
        const int t = fxlib::dct_row_table_for(row);
        const int k = kind_of_row[row];
        EXPECT_EQ(std::vector<int16_t>(fxlib::fdct_row_tab[t], fxlib::fdct_row_tab[t] + 32), forward_layout(k))
            << "forward table for block row " << row;
        EXPECT_EQ(std::vector<int16_t>(fxlib::idct_row_tab[t], fxlib::idct_row_tab[t] + 32), inverse_layout(k))
            << "inverse table for block row " << row;
    }
    // The worked example: the forward table's first vector for rows 0 and 4.
    const std::vector<int16_t> first(fxlib::fdct_row_tab[0], fxlib::fdct_row_tab[0] + 8);
    // These literals do not pass through coefficient() or forward_layout(), so they still catch an
    // error that the table and the helpers have in common. The extra parentheses keep the
    // preprocessor from splitting the braced list into several macro arguments at its commas.
    EXPECT_EQ(first, (std::vector<int16_t>{16384, 16384, 22725, 19266, -8867, -21407, -22725, -12873}));
}

TEST(fxlib_constants, multipliers_follow_their_definitions)
{
    struct entry {
        const char* name;
        const int16_t* words;
        int expected;
    };
    // Only vectors whose eight words are all equal belong in this list, because the loop compares
    // every word with one expected value. fdct_round_6 and fdct_round_10 have a differing word and
    // are compared in full further down.
    const entry entries[] = {
        {"dct_tan1", fxlib::dct_tan1, int(std::lround(std::tan(pi / 16) * 65536))},
        {"dct_tan2", fxlib::dct_tan2, int(std::lround(std::tan(2 * pi / 16) * 65536))},
        {"dct_tan3", fxlib::dct_tan3, int(std::lround(std::tan(3 * pi / 16) * 65536)) - 65536},
        {"dct_cos4", fxlib::dct_cos4, int(std::lround(std::cos(4 * pi / 16) * 32768))},
        {"fdct_round", fxlib::fdct_round, 8},
        {"fdct_one", fxlib::fdct_one, 1},
        {"mask_lo_bytes", fxlib::mask_lo_bytes, 0x00FF},
        {"idct_dc_bias", fxlib::idct_dc_bias, 1024},
    };
    for (const entry& e : entries) {
        EXPECT_TRUE(aligned16(e.words)) << e.name;
        for (int i = 0; i < 8; ++i) EXPECT_EQ(e.words[i], e.expected) << e.name << " word " << i;
    }
    // Pins the biased form as a literal: 43790 - 65536 = -21746.
    EXPECT_EQ(fxlib::dct_tan3[0], -21746);
    EXPECT_EQ(std::vector<int16_t>(fxlib::fdct_round_6, fxlib::fdct_round_6 + 8),
              (std::vector<int16_t>{6, 8, 8, 8, 6, 8, 8, 8}));
    EXPECT_EQ(std::vector<int16_t>(fxlib::fdct_round_10, fxlib::fdct_round_10 + 8),
              (std::vector<int16_t>{10, 8, 8, 8, 8, 8, 8, 8}));
}

TEST(fxlib_constants, vectors_are_aligned_and_all_ones_has_two_copies)
{
    // The pointers are void because the element types differ. Checking the start of a
    // two-dimensional table covers its rows too, since they are 64 or 16 bytes long and each
    // begins on a multiple of 16.
    const void* vectors[] = {fxlib::all_ones,         fxlib::all_ones_loaders, fxlib::fdct_row_tab,
                             fxlib::idct_row_tab,      fxlib::idct_row_rounder, fxlib::fdct_round_6,
                             fxlib::fdct_round_10};
    for (const void* p : vectors) EXPECT_TRUE(aligned16(p));
    // Compares addresses, as the contents are equal by design; turning one array into an alias of
    // the other would fail here.
    EXPECT_NE(static_cast<const void*>(fxlib::all_ones), static_cast<const void*>(fxlib::all_ones_loaders));
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(fxlib::all_ones[i], 0xFF);
        EXPECT_EQ(fxlib::all_ones_loaders[i], 0xFF);
    }
    // Each rounder vector repeats its row's value in all four dwords.
    const int32_t rounders[8] = {65536, 3597, 2260, 1203, 0, 120, 512, 512};
    for (int row = 0; row < 8; ++row)
        for (int i = 0; i < 4; ++i) EXPECT_EQ(fxlib::idct_row_rounder[row][i], rounders[row]) << "row " << row;
}
