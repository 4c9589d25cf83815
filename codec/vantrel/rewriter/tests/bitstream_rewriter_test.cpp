// The re-writer's tables and rows built bit by bit: skip runs, the three
// block codes, alpha flags and halves, flat sizes per mode, positions that
// are not byte-aligned, and malformed rows that must end with an error.
#include "codec/vantrel/rewriter/bitstream_rewriter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vantrel {
namespace {

// Bits in stream order from digits; spaces are ignored.
std::vector<std::uint8_t> bits_of(const std::string& digits, std::size_t pad = 16)
{
    std::vector<std::uint8_t> out(pad);
    std::size_t n = 0;
    for (char c : digits) {
        if (c == ' ') continue;
        if (n / 8 >= out.size() - pad + 1) out.resize(out.size() + 1);
        if (c == '1') out[n / 8] |= std::uint8_t(1u << (n % 8));
        ++n;
    }
    out.resize(std::max<std::size_t>((n + 7) / 8, 1));
    return out;
}

std::string digits_of(const std::vector<std::uint8_t>& bytes, std::uint32_t from, std::uint32_t to)
{
    std::string s;
    for (std::uint32_t i = from; i < to; ++i) s += (bytes[i / 8] >> (i % 8)) & 1 ? '1' : '0';
    return s;
}

std::string strip(std::string s)
{
    std::erase(s, ' ');
    return s;
}

unsigned index_of(const std::string& digits)
{
    unsigned v = 0;
    for (std::size_t i = 0; i < digits.size(); ++i)
        if (digits[i] == '1') v |= 1u << i;
    return v;
}

struct rewritten {
    rewrite_row_job job;
    std::vector<std::uint8_t> out;
    std::string bits() const { return digits_of(out, 0, job.output_bit); }
};

rewritten rewrite(std::uint8_t mode, std::uint32_t count, const std::string& input, std::uint32_t room = 1024)
{
    rewritten r;
    const std::vector<std::uint8_t> in = bits_of(input);
    r.out.assign(room, 0);
    r.job.input = in.data();
    r.job.input_bytes = std::uint32_t(in.size());
    r.job.mb_count = count;
    r.job.output = r.out.data();
    r.job.output_bytes = room;
    r.job.mode = mode;
    bitstream_rewriter(r.job);
    r.job.input = nullptr;
    return r;
}

const std::string flat_luma = "1000110", flat_chroma = "000110";

std::string times(int n, const std::string& s)
{
    std::string r;
    while (n-- > 0) r += s;
    return r;
}

TEST(rewrite_tables, step_table_telling_rows)
{
    for (unsigned rest = 0; rest < 256; ++rest)
        EXPECT_EQ(rewrite_ac_step_table()[index_of("0110") | rest << 4], -4);
    const struct {
        const char* prefix;
        int step;
    } rows[] = {{"1000110", -7}, {"1010110", -7}, {"000001", 24}, {"100000001", 27}, {"100100000001", 30}};
    for (const auto& r : rows) {
        const unsigned p = index_of(r.prefix), n = unsigned(std::string(r.prefix).size());
        for (unsigned rest = 0; rest < (1u << (12 - n)); ++rest)
            EXPECT_EQ(rewrite_ac_step_table()[p | rest << n], r.step) << r.prefix;
    }
    // Only twelve 0 bits start no code.
    for (unsigned i = 0; i < 4096; ++i) EXPECT_EQ(rewrite_ac_step_table()[i] == 0, i == 0) << i;
}

TEST(rewrite_tables, dc_and_skip_lengths)
{
    const std::string luma_codes[] = {"100", "00", "01", "101", "110", "1110", "11110", "111110",
                                      "1111110", "11111110", "111111110", "111111111"};
    const unsigned luma_lengths[] = {3, 3, 4, 6, 7, 9, 11, 13, 15, 17, 19, 20};
    for (int s = 0; s < 12; ++s) {
        const std::uint32_t e = rewrite_luma_dc_table()[index_of(luma_codes[s])];
        EXPECT_EQ(e & 0xff, luma_lengths[s]) << s;
        EXPECT_EQ(e >> 8, (1u << luma_lengths[s]) - 1) << s;
    }
    const std::string chroma_codes[] = {"00", "01", "10", "110", "1110", "11110", "111110", "1111110",
                                        "11111110", "111111110", "1111111110", "1111111111"};
    const unsigned chroma_lengths[] = {2, 3, 4, 6, 8, 10, 12, 14, 16, 18, 20, 21};
    for (int s = 0; s < 12; ++s) EXPECT_EQ(rewrite_chroma_dc_table()[index_of(chroma_codes[s])] & 0xff, chroma_lengths[s]);
    const struct {
        const char* code;
        unsigned n;
    } skips[] = {{"1", 0}, {"010", 1}, {"011", 2}, {"00100", 3}, {"00111", 6}, {"0001000", 7}, {"000011111", 30}};
    for (const auto& s : skips) {
        const std::uint16_t e = rewrite_skip_table()[index_of(s.code)];
        EXPECT_EQ(e >> 8, s.n) << s.code;
        EXPECT_EQ(e & 0xff, std::string(s.code).size()) << s.code;
    }
}

TEST(bitstream_rewriter, skip_runs)
{
    const std::string flat0 = times(4, flat_luma) + times(2, flat_chroma);
    // 31 and then 9 (0001, value 2: bits 010): 40 flat macroblocks, no kind bit.
    auto r = rewrite(0, 40, "00000 0001010");
    EXPECT_EQ(r.bits(), times(40, flat0));
    EXPECT_EQ(r.job.mb_count, 0u);
    EXPECT_EQ(r.job.input_bit, 12u);
    EXPECT_EQ(r.job.run_overrun, 0);
    EXPECT_EQ(r.job.error, e_rewrite_error::none);
    // 31 skipped: 00000 and then the code 1, consumed.
    r = rewrite(0, 31, "00000 1");
    EXPECT_EQ(r.bits(), times(31, flat0));
    EXPECT_EQ(r.job.input_bit, 6u);
    // A run of 5 with 3 macroblocks left: 3 flat ones and the overrun.
    r = rewrite(0, 3, "00110");
    EXPECT_EQ(r.bits(), times(3, flat0));
    EXPECT_EQ(r.job.run_overrun, 1);
    EXPECT_EQ(r.job.error, e_rewrite_error::none);
    EXPECT_EQ(r.job.mb_count, 0u);
}

TEST(bitstream_rewriter, flat_macroblock_sizes_per_mode)
{
    const struct {
        std::uint8_t mode;
        std::uint32_t bits;
    } sizes[] = {{0, 40}, {1, 46}, {2, 52}, {3, 58}, {4, 76}, {5, 82}, {7, 80}, {9, 104}};
    for (const auto& s : sizes) {
        const auto r = rewrite(s.mode, 1, "010");  // a run of 1
        EXPECT_EQ(r.job.output_bit, s.bits) << int(s.mode);
        EXPECT_EQ(r.job.error, e_rewrite_error::none);
    }
}

// A small full block: DC size 1 (00) and difference 1, run 0 level 1 (10,
// sign 0), end of block.
const std::string luma_block = "00 1 100 0110";
const std::string chroma_block = "01 1 100 0110";  // chroma size 1 is 01
const std::string chroma_dc = "01 0";

TEST(bitstream_rewriter, block_codes_kinds_and_alpha)
{
    // Mode 0, skip 0, kind 0: three empty luma blocks, a full one, a DC-only
    // chroma block and an empty one.
    auto r = rewrite(0, 1, "1 0 10 10 10 0" + luma_block + " 11" + chroma_dc + " 10");
    EXPECT_EQ(r.bits(), strip(times(3, flat_luma) + luma_block + chroma_dc + "0110" + flat_chroma));
    EXPECT_EQ(r.job.error, e_rewrite_error::none);
    const std::string full_mb = times(4, luma_block) + times(2, chroma_block);
    // Kind 1: the blocks bit for bit, without the kind bit.
    r = rewrite(0, 1, "1 1" + full_mb);
    EXPECT_EQ(r.bits(), strip(full_mb));
    // Mode 1, alpha flag 1: both halves the end code alone.
    r = rewrite(1, 1, "1 1" + full_mb + "1");
    EXPECT_EQ(r.bits(), strip(full_mb + "110 110"));
    // Mode 1, alpha flag 0: halves 110 and (skip 0, difference +1) 110, copied.
    r = rewrite(1, 1, "1 1" + full_mb + "0 110 0 10 110");
    EXPECT_EQ(r.bits(), strip(full_mb + "110 0 10 110"));
    // Mode 7: alpha flag 1 gives four flat alpha blocks; flag 0 with block
    // codes, one of each kind and a full one.
    const std::string mb7 = times(4, luma_block) + times(4, chroma_block);
    r = rewrite(7, 1, "1 1" + mb7 + "1");
    EXPECT_EQ(r.bits(), strip(mb7 + times(4, flat_luma)));
    r = rewrite(7, 1, "1 0" + times(4, "0" + luma_block) + times(4, "0" + chroma_block) + "0 10 11 00 1 0" +
                          luma_block + "0" + luma_block);
    EXPECT_EQ(r.bits(), strip(mb7 + flat_luma + "001 0110" + luma_block + luma_block));
    EXPECT_EQ(r.job.error, e_rewrite_error::none);
    // A skipped macroblock, then a coded one, then two more skipped.
    r = rewrite(0, 4, "010 1" + full_mb + "011");
    const std::string flat0 = times(4, flat_luma) + times(2, flat_chroma);
    EXPECT_EQ(r.bits(), strip(flat0 + full_mb + flat0 + flat0));
}

TEST(bitstream_rewriter, positions_and_modes_without_layout)
{
    // Nothing to do: no bit read or written.
    for (const auto& [mode, count] : {std::pair{0, 0}, {6, 1}, {8, 1}, {10, 1}}) {
        auto r = rewrite(std::uint8_t(mode), std::uint32_t(count), "010");
        EXPECT_EQ(r.job.input_bit, 0u);
        EXPECT_EQ(r.job.output_bit, 0u);
        EXPECT_EQ(r.job.mb_count, std::uint32_t(count));
    }
    // An output that starts at bit 5 keeps the five bits below it, and an
    // input that starts at bit 3 is read from there.
    std::vector<std::uint8_t> in = bits_of("111 010");
    std::vector<std::uint8_t> out(64, 0xff);
    out[0] = 0x15;
    rewrite_row_job job;
    job.input = in.data();
    job.input_bytes = std::uint32_t(in.size());
    job.input_bit = 3;
    job.mb_count = 1;
    job.output = out.data();
    job.output_bytes = std::uint32_t(out.size());
    job.output_bit = 5;
    job.mode = 0;
    bitstream_rewriter(job);
    EXPECT_EQ(job.input_bit, 6u);
    EXPECT_EQ(job.output_bit, 45u);
    EXPECT_EQ(out[0] & 0x1f, 0x15);
    EXPECT_EQ(digits_of(out, 5, 45), times(4, flat_luma) + times(2, flat_chroma));
    // Nothing after the final position's byte is touched.
    EXPECT_EQ(out[6], 0xff);
}

TEST(bitstream_rewriter, malformed_rows_end_with_an_error)
{
    const struct {
        const char* name;
        std::uint8_t mode;
        std::uint32_t count;
        std::string input;
        e_rewrite_error error;
    } rows[] = {
        {"twelve zero bits where an AC code starts", 0, 1, "1 1 00 1 000000000000 1111", e_rewrite_error::invalid_code},
        {"a block cut by the row's end", 0, 1, "1 1 00 1 10", e_rewrite_error::input_ended},
        {"skip escapes that never end", 0, 1000, "00000 00000", e_rewrite_error::input_ended},
        {"an alpha half that never ends", 1, 1, "1 1" + times(4, luma_block) + times(2, chroma_block) + "0 0 10",
         e_rewrite_error::input_ended},
    };
    for (const auto& r : rows) {
        const auto out = rewrite(r.mode, r.count, r.input);
        EXPECT_EQ(out.job.error, r.error) << r.name;
        EXPECT_LE(out.job.input_bit, bits_of(r.input).size() * 8) << r.name;
    }
    // Too little room: an error and nothing past the room.
    for (std::uint32_t room : {0u, 3u, 4u, 9u}) {
        std::vector<std::uint8_t> in = bits_of("0001010");  // 9 skipped
        std::vector<std::uint8_t> out(room + 8, 0xAB);
        rewrite_row_job job;
        job.input = in.data();
        job.input_bytes = std::uint32_t(in.size());
        job.mb_count = 9;
        job.output = out.data();
        job.output_bytes = room;
        job.mode = 0;
        bitstream_rewriter(job);
        EXPECT_EQ(job.error, e_rewrite_error::output_full) << room;
        for (std::uint32_t i = room; i < out.size(); ++i) EXPECT_EQ(out[i], 0xAB) << room;
    }
}

}  // namespace
}  // namespace vantrel
