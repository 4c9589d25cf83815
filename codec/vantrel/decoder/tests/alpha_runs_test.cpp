// Run-coded alpha: the codes' edge cases, the encoder's run coder read back,
// and streams whose positions leave the block.
#include <gtest/gtest.h>

#include <array>
#include <random>
#include <vector>

#include "codec/vantrel/bitstream/bit_writer.h"
#include "codec/vantrel/decoder/alpha_runs.h"
#include "codec/vantrel/decoder/macroblock_row_entry.h"
#include "codec/vantrel/decoder/tests/stream_builder.h"
#include "codec/vantrel/encoder/alpha_run_coder.h"

namespace vantrel {
namespace {

using test::stream_builder;

// One alpha block's decoding state. k is declared before row because row is bound to it, and block
// points into the fixture's own area, so a copy would still point at the original.
struct alpha_fixture {
    std::vector<std::uint8_t> data;
    kernel_context k{};
    row_context row{k};
    // Guard bytes around the 128-byte block show any store outside it.
    std::array<std::uint8_t, 128 + 64> area{};
    std::uint8_t* block = area.data() + 32;

    explicit alpha_fixture(const stream_builder& s) : data(s.data())
    {
        area.fill(0xEE);
        k.alpha_row.fill(255);
        select_block_kernels(row);
        row.bits.load(data.data(), std::uint32_t(data.size()), 0);
    }
    bool guards_intact() const
    {
        for (int i = 0; i < 32; ++i)
            if (area[i] != 0xEE || area[160 + i] != 0xEE) return false;
        return true;
    }
    std::uint8_t at(int line, int col) const { return block[16 * line + col]; }
};

// Each column starts with a different value, so a shifted column would show. The 1111 after the
// end code must stay unread, which leaves the position at 3.
TEST(alpha_runs, end_code_first_repeats_the_running_row)
{
    stream_builder s;
    s.code("110").code("1111");
    alpha_fixture f(s);
    for (int x = 0; x < 16; ++x) f.k.alpha_row[x] = std::uint8_t(10 * x);
    const auto before = f.k.alpha_row;
    ASSERT_TRUE(decode_alpha_block_runs(f.row, f.block));
    EXPECT_EQ(f.row.bits.position(), 3u);
    EXPECT_EQ(f.k.alpha_row, before);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x) ASSERT_EQ(f.at(y, x), 10 * x);
}

struct step_case {
    const char* name;
    const char* codes;  // run and sample codes, then the end code
    std::uint8_t row0;  // alpha_row byte 0 before
    int column;         // the column whose samples change
    std::uint8_t value; // its value on every line
    unsigned bits;
};

// A run code comes before each sample code: 0 skips nothing, 10 takes a two-bit field, 111 a
// seven-bit count, and 110 ends the block. Differences are subtracted modulo 256, so -1 from 255
// gives 0 and -5 from 200 gives 205. The literal case reads 1+2+8 bits, then 1+2, then 3, which
// makes 17.
const step_case step_cases[] = {
    {"difference 1", "0 10 110", 200, 0, 199, 6},
    {"difference -1 from 255", "0 11 110", 255, 0, 0, 6},
    {"long skip of 0 is no skip", "111 0000000 10 110", 200, 0, 199, 15},
    {"short skip field 11 skips 4", "10 11 10 110", 200, 4, 199, 9},
    {"table difference -5", "0 01 111 110", 200, 0, 205, 9},
    {"literal 0 leaves the sample", "0 00 00000000 0 10 110", 200, 1, 199, 17},
};

TEST(alpha_runs, a_step_changes_its_column_down_the_block)
{
    for (const step_case& c : step_cases) {
        stream_builder s;
        s.code(c.codes);
        alpha_fixture f(s);
        // All 16 columns start at row0, so every column but c.column must keep it.
        f.k.alpha_row.fill(c.row0);
        ASSERT_TRUE(decode_alpha_block_runs(f.row, f.block)) << c.name;
        EXPECT_EQ(f.row.bits.position(), c.bits) << c.name;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 16; ++x) ASSERT_EQ(f.at(y, x), x == c.column ? c.value : c.row0) << c.name;
        EXPECT_EQ(f.k.alpha_row[c.column], c.value) << c.name;
        EXPECT_TRUE(f.guards_intact());
    }
}

TEST(alpha_runs, positions_past_the_block_fail_without_a_store_outside)
{
    {   // the last sample (127) is still inside
        stream_builder s;
        s.code("111").field(127, 7).code("10").code("110");
        alpha_fixture f(s);
        ASSERT_TRUE(decode_alpha_block_runs(f.row, f.block));
        EXPECT_EQ(f.at(7, 15), 254);
    }
    {   // 127 skipped, a sample, then another: position 128
        stream_builder s;
        s.code("111").field(127, 7).code("10").code("0 10").code("110");
        alpha_fixture f(s);
        EXPECT_FALSE(decode_alpha_block_runs(f.row, f.block));
        EXPECT_NE(f.k.status & e_decode_alpha_overrun, 0);
        EXPECT_TRUE(f.guards_intact());
    }
    {   // two long skips
        stream_builder s;
        // Skip 127, one sample and skip 100 reach position 228, beyond even the guard bytes after
        // the block, so the false return matters as much as the guards.
        s.code("111").field(127, 7).code("10").code("111").field(100, 7).code("11").code("110");
        alpha_fixture f(s);
        EXPECT_FALSE(decode_alpha_block_runs(f.row, f.block));
        EXPECT_TRUE(f.guards_intact());
    }
    {   // the data ends before the end code
        stream_builder s;
        // Zero bits read past the end would decode as literal zeros (0, 00, then eight zeros),
        // never as an end code, so the decoder must stop for another reason. Which status bit it
        // sets is left open.
        s.code("0 10 0 10");
        alpha_fixture f(s);
        EXPECT_FALSE(decode_alpha_block_runs(f.row, f.block));
        EXPECT_NE(f.k.status, 0);
        EXPECT_TRUE(f.guards_intact());
    }
}

TEST(alpha_runs, reads_back_the_encoders_run_coder)
{
    std::mt19937 rng(5);
    for (int trial = 0; trial < 60; ++trial) {
        // Macroblock alpha with flat areas, edges and noise, one row of three macroblocks.
        std::array<std::array<std::uint8_t, 256>, 3> mbs;
        for (auto& mb : mbs)
            for (int i = 0; i < 256; ++i) {
                const int kind = trial % 3;
                mb[i] = kind == 0 ? 255 : kind == 1 ? std::uint8_t((i % 16) < 7 ? 0 : 255) : std::uint8_t(rng() % 256);
                if (kind == 1 && rng() % 9 == 0) mb[i] = std::uint8_t(rng());
            }
        std::vector<std::uint8_t> out(8192);
        bit_writer w(out);
        std::array<std::uint8_t, 16> enc_row;
        // Encoder and decoder rows both start at 255 and run on across the three macroblocks,
        // since each difference depends on the row left before it.
        enc_row.fill(255);
        for (auto& mb : mbs) ASSERT_TRUE(vlc_write_alpha_buffer(w, mb.data(), 16, enc_row.data()));
        out.resize(w.byte_length());
        stream_builder none;
        alpha_fixture f(none);
        // Loading again replaces the reader's whole state, so the fixture's own stream no longer
        // matters.
        f.row.bits.load(out.data(), std::uint32_t(out.size()), 0);
        for (auto& mb : mbs) {
            std::array<std::uint8_t, 256> got;
            ASSERT_TRUE(decode_alpha_block_runs(f.row, got.data()));
            // A decoded block is 8 lines, so a 16-line macroblock takes two calls, the second
            // continuing from the alpha_row the first left.
            ASSERT_TRUE(decode_alpha_block_runs(f.row, got.data() + 128));
            ASSERT_EQ(got, mb) << trial;
            for (int x = 0; x < 16; ++x) ASSERT_EQ(f.k.alpha_row[x], mb[240 + x]);
        }
        EXPECT_EQ(f.row.bits.position(), w.bit_position);
    }
}

}  // namespace
}  // namespace vantrel
