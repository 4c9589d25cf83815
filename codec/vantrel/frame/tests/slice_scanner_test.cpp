#include "codec/vantrel/frame/slice_scanner.h"
#include "codec/vantrel/frame/tests/bit_builder.h"

#include <gtest/gtest.h>

namespace vantrel {
namespace {

using testing::bit_builder;
using testing::empty_chroma;
using testing::empty_luma;

// Walks `count` macroblocks of `b` (with 4 zero bytes behind it, as a frame's padding).
scan_state walk(const bit_builder& b, int count, int mode = 0, bool skip_syntax = false, std::uint32_t from = 0)
{
    static std::vector<std::uint8_t> data;
    data = b.bytes();
    const std::int32_t size = std::int32_t(data.size());
    data.resize(data.size() + 4, 0);
    scan_state s{data.data(), from, std::uint16_t(count), std::uint8_t(mode), std::uint8_t(skip_syntax), size};
    slice_scanner(s);
    return s;
}

TEST(SliceScanner, NothingToWalkReadsNothing)
{
    scan_state s{nullptr, 77, 0, 0, 0, 0};
    slice_scanner(s);
    EXPECT_EQ(s.bit_pos, 77u);
    EXPECT_EQ(s.mb_count, 0);
}

TEST(SliceScanner, OrdinaryMacroblocksByMode)
{
    struct row {
        int mode, chroma, alpha_blocks;
        bool alpha_halves;
    };
    const row rows[] = {{0, 2, 0, false}, {1, 2, 0, true},  {2, 4, 0, false}, {3, 4, 0, true},
                        {4, 8, 0, false}, {5, 8, 0, true},  {6, 8, 0, false}, {7, 4, 4, false},
                        {8, 8, 0, false}, {9, 8, 4, false}, {11, 8, 4, false}, {13, 8, 4, false},
                        {15, 8, 4, false}, {14, 8, 0, false}};
    for (const auto& r : rows) {
        bit_builder mb;
        for (int i = 0; i < 4; ++i) mb.code(empty_luma);
        for (int i = 0; i < r.chroma; ++i) mb.code(empty_chroma);
        if (r.alpha_halves) mb.code("110 110");
        for (int i = 0; i < r.alpha_blocks; ++i) mb.code(empty_luma);
        bit_builder three;
        three.append(mb).append(mb).append(mb);
        const auto s = walk(three, 3, r.mode);
        EXPECT_EQ(s.mb_count, 0) << "mode " << r.mode;
        EXPECT_EQ(s.bit_pos, 3 * mb.bits()) << "mode " << r.mode;
        // A second macroblock past the data is not walked.
        bit_builder cut;
        cut.append(mb);
        const auto short_walk = walk(cut, 2, r.mode);
        EXPECT_NE(short_walk.mb_count, 0) << "mode " << r.mode;
    }
}

TEST(SliceScanner, BlockCodes)
{
    struct row {
        const char* name;
        bit_builder first_block;
        bool ok;
    };
    auto block = [](std::string_view dc, std::string_view ac) {
        bit_builder b;
        b.code(dc).code(ac);
        return b;
    };
    auto escape = [](unsigned run, int level) {
        bit_builder b;
        b.code("000001").number(run, 6).number(std::uint32_t(level + 2048) & 4095, 12);
        return b;
    };
    bit_builder run62;
    run62.code("1110 10101").append(escape(62, -3)).code("0110");
    bit_builder run63;
    run63.code("100").append(escape(63, 1)).code("0110");
    bit_builder past;
    past.code("100").append(escape(62, 1)).code("10 0").code("0110");
    bit_builder sixty_three_ones;
    sixty_three_ones.code("100");
    for (int i = 0; i < 63; ++i) sixty_three_ones.code("10 1");
    sixty_three_ones.code("0110");
    bit_builder long_codes;  // a 16-bit code and a 15-bit one with their signs
    long_codes.code("100").code("0000000000010011 1").code("000000000010000 0").code("0110");
    const row rows[] = {
        {"end of block only", block("100", "0110"), true},
        {"DC size 11", block("111111111 10101010101", "0110"), true},
        {"run 0 level 1 and run 1 level 2", block("01 11", "10 1 00110 0 0110"), true},
        {"escape to position 63", run62, true},
        {"63 coefficients", sixty_three_ones, true},
        {"longest codes", long_codes, true},
        {"escape past 63", run63, false},
        {"a code after position 63", past, false},
        {"twelve zero bits", block("100", "000000000000 0110"), false},
    };
    for (const auto& r : rows) {
        bit_builder mb;
        mb.append(r.first_block);
        for (int i = 0; i < 3; ++i) mb.code(empty_luma);
        for (int i = 0; i < 2; ++i) mb.code(empty_chroma);
        const auto s = walk(mb, 1);
        EXPECT_EQ(s.mb_count == 0, r.ok) << r.name;
        if (r.ok) {
            EXPECT_EQ(s.bit_pos, mb.bits()) << r.name;
        }
    }
}

TEST(SliceScanner, AlphaHalves)
{
    auto mode1 = [](std::string_view halves) {
        bit_builder b;
        for (int i = 0; i < 4; ++i) b.code(empty_luma);
        for (int i = 0; i < 2; ++i) b.code(empty_chroma);
        b.code(halves);
        return b;
    };
    // Skip 0 + difference 1; skip 1..4 + difference -1; skip 0..127 + a +-2..5 difference;
    // skip 0 + a literal; then the end codes.
    const auto events = mode1("0 10  10 11 11  111 1111111 01 101  0 00 10000000  110  110");
    auto s = walk(events, 1, 1);
    EXPECT_EQ(s.mb_count, 0);
    EXPECT_EQ(s.bit_pos, events.bits());
    EXPECT_EQ(walk(mode1("110 110"), 1, 3).mb_count, 1);  // mode 3 has four chroma blocks
    EXPECT_NE(walk(mode1("110 0 10"), 1, 1).mb_count, 0);  // the second half never ends
}

TEST(SliceScanner, SkipSyntax)
{
    // A coded macroblock of kind 0: block codes 10 (empty), 11 (DC only), 0 (full).
    bit_builder kind0;
    kind0.code("0").code("10").code("11 100").code("0 100 0110").code("10");
    kind0.code("11 00").code("10");
    // Run 2 (01 + value 1), a kind-0 macroblock, run 0 and a kind-1 one with
    // every block in full, then the final run of 4 (001 + value 1) that
    // completes a row of 8.
    bit_builder row;
    row.code("01 1").append(kind0).code("1").code("1").append(testing::empty_macroblock_420());
    const std::size_t before_final = row.bits();
    row.code("001 10");
    auto s = walk(row, 8, 0, true);
    EXPECT_EQ(s.mb_count, 0);
    EXPECT_EQ(s.bit_pos, before_final);  // left in front of the final skip code

    // The escape completes a row of 31 skipped macroblocks and is consumed.
    bit_builder escape;
    escape.code("00000");
    s = walk(escape, 31, 0, true);
    EXPECT_EQ(s.mb_count, 0);
    EXPECT_EQ(s.bit_pos, 5u);
    EXPECT_NE(walk(escape, 30, 0, true).mb_count, 0);  // more than are left
    bit_builder long_run;
    long_run.code("0001 111");  // 14 skipped
    EXPECT_NE(walk(long_run, 10, 0, true).mb_count, 0);

    // Alpha modes: flag 1 ends the macroblock after its colour blocks.
    bit_builder alpha;
    alpha.code("1").code("0");
    for (int i = 0; i < 6; ++i) alpha.code("10");
    alpha.code("1");
    alpha.code("1").code("0");  // run 0, a kind-0 macroblock whose alpha follows
    for (int i = 0; i < 6; ++i) alpha.code("10");
    alpha.code("0 110 110");
    s = walk(alpha, 2, 1, true);
    EXPECT_EQ(s.mb_count, 0);
    EXPECT_EQ(s.bit_pos, alpha.bits());

    bit_builder alpha_blocks;  // mode 7, kind 0: every alpha block has its block code
    alpha_blocks.code("1 0");
    for (int i = 0; i < 8; ++i) alpha_blocks.code("10");
    alpha_blocks.code("0 10 11 100 10 0 100 0110");
    s = walk(alpha_blocks, 1, 7, true);
    EXPECT_EQ(s.mb_count, 0);
    EXPECT_EQ(s.bit_pos, alpha_blocks.bits());
}

TEST(SliceScanner, WalkCarriesOnWhereItStopped)
{
    bit_builder b;
    for (int i = 0; i < 5; ++i) b.append(testing::empty_macroblock_420());
    auto s = walk(b, 2);
    EXPECT_EQ(s.bit_pos, 80u);
    s.mb_count = 3;
    slice_scanner(s);
    EXPECT_EQ(s.mb_count, 0);
    EXPECT_EQ(s.bit_pos, 200u);
    s.mb_count = 1;
    slice_scanner(s);  // past the data: zero bits give no valid block
    EXPECT_NE(s.mb_count, 0);
}

}  // namespace
}  // namespace vantrel
