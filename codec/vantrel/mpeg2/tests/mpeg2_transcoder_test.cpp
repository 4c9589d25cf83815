#include "codec/vantrel/mpeg2/mpeg2_transcoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vantrel {
namespace {

// The intra codec's bits in stream order ("0110": first bit first), packed
// least significant bit first.
std::vector<std::uint8_t> stream_of(const std::string& digits)
{
    std::vector<std::uint8_t> bytes((digits.size() + 7) / 8 + 1, 0);
    for (std::size_t i = 0; i < digits.size(); ++i)
        if (digits[i] == '1') bytes[i / 8] |= std::uint8_t(1u << (i % 8));
    return bytes;
}

// The MPEG-2 bits written, first bit first.
std::string digits_of(const std::vector<std::uint8_t>& out, std::uint32_t bits)
{
    std::string s;
    for (std::uint32_t i = 0; i < bits; ++i) s += (out[i / 8] >> (7 - i % 8)) & 1 ? '1' : '0';
    return s;
}

std::string repeat(const std::string& s, int n)
{
    std::string r;
    for (int i = 0; i < n; ++i) r += s;
    return r;
}

const std::string empty_luma = "1000110";  // DC size 0, end of block
const std::string empty_chroma = "000110";

struct translation {
    e_translate_result result;
    std::string out;
    std::uint32_t read;
};

translation translate(const std::string& in, std::uint8_t mode, bool skip_syntax, std::uint32_t count,
                      std::uint32_t room = 256)
{
    const std::vector<std::uint8_t> input = stream_of(in);
    std::vector<std::uint8_t> out(room + 8, 0xEE);
    mpeg2_row_job job;
    job.input = input.data();
    job.input_size = std::uint32_t(input.size());
    job.mode = mode;
    job.skip_syntax = skip_syntax ? 1 : 0;
    job.output = out.data();
    job.output_capacity = room;
    job.count = count;
    const e_translate_result r = mpeg2_transcoder(job);
    for (std::size_t i = room; i < out.size(); ++i) EXPECT_EQ(out[i], 0xEE) << "written past the room";
    return {r, digits_of(out, job.output_bit_position), job.input_bit_position};
}

// One mode-0 macroblock of the ordinary syntax whose first luma block is
// `first` (DC and AC codes, end of block included) and whose other blocks are empty.
std::string macroblock_with(const std::string& first)
{
    return first + repeat(empty_luma, 3) + repeat(empty_chroma, 2);
}

TEST(Mpeg2Transcoder, TranslatesCodeByCode)
{
    struct row {
        const char* what;
        std::string in, out;
    };
    const row rows[] = {
        {"DC size 0", "100" "0110", "100" "0110"},
        {"DC difference +1 becomes -1", "00" "1" "0110", "00" "0" "0110"},
        {"DC size 2, v = 2", "01" "01" "0110", "01" "01" "0110"},
        {"run 0 level +1 copied", "100" "10" "0" "0110", "100" "100" "0110"},
        {"run 2 level -9 escaped", "100" "000000010000" "1" "0110",
         "100" "000001" "000010" "111111110111" "0110"},
        // The codec's escape: run and level + 2048 least significant bit first.
        {"escape run 1 level 300", "100" "000001" "100000" "001101001001" "0110",
         "100" "000001" "000001" "000100101100" "0110"},
        {"escape level -2048", "100" "000001" "000000" "000000000000" "0110",
         "100" "000001" "000000" "100000000000" "0110"},
    };
    for (const row& r : rows) {
        const translation t = translate(macroblock_with(r.in), 0, false, 1);
        EXPECT_EQ(t.result, e_translate_result::ok) << r.what;
        EXPECT_EQ(t.out, "11" + macroblock_with(r.out)) << r.what;
        EXPECT_EQ(t.read, macroblock_with(r.in).size()) << r.what;
    }
}

TEST(Mpeg2Transcoder, SkipSyntax)
{
    // A flat mode-0 macroblock is 42 bits.
    translation t = translate("010", 0, true, 1);
    EXPECT_EQ(t.result, e_translate_result::ok);
    EXPECT_EQ(t.out, "11" + repeat(empty_luma, 4) + repeat(empty_chroma, 2));
    EXPECT_EQ(t.out.size(), 42u);

    // 31 + 9 flat macroblocks end a row of 40: no coded macroblock follows.
    t = translate("00000" "0001" "010", 0, true, 40);
    EXPECT_EQ(t.result, e_translate_result::ok);
    EXPECT_EQ(t.out.size(), 40u * 42);
    EXPECT_EQ(t.read, 12u);

    // Block codes: 11 DC only (no AC read), 10 empty, 0 full.
    const std::string coded = "1" "0" "11" "00" "1" + repeat("10", 3) + "10" "10";
    t = translate(coded, 0, true, 1);
    EXPECT_EQ(t.result, e_translate_result::ok);
    EXPECT_EQ(t.out, "11" "00" "0" "0110" + repeat(empty_luma, 3) + repeat(empty_chroma, 2));

    // Mode 7: the four alpha blocks are read and dropped, leaving 8 blocks.
    const std::string mode7 = "1" "1" + repeat(empty_luma, 4) + repeat(empty_chroma, 4);
    const std::string eight_blocks = "11" + repeat(empty_luma, 4) + repeat(empty_chroma, 4);
    for (const std::string& alpha : {std::string("1"), "0" + repeat(empty_luma, 4)}) {
        t = translate(mode7 + alpha, 7, true, 1);
        EXPECT_EQ(t.result, e_translate_result::ok);
        EXPECT_EQ(t.out, eight_blocks);
        EXPECT_EQ(t.read, mode7.size() + alpha.size());
    }
    // Mode 3: the run-coded alpha halves (here a pair and the end code, then
    // the end code alone) are read and dropped.
    const std::string mode3 = "010" "1" + repeat(empty_luma, 4) + repeat(empty_chroma, 4);
    t = translate(mode3 + "0" /* alpha follows */ "0" "10" "110" "110", 3, true, 2);
    EXPECT_EQ(t.result, e_translate_result::ok);
    EXPECT_EQ(t.out, "11" + repeat(empty_luma, 4) + repeat(empty_chroma, 4) + eight_blocks);
    EXPECT_EQ(t.read, mode3.size() + 10);

    // No macroblocks: nothing read, nothing written.
    t = translate("1", 0, true, 0);
    EXPECT_EQ(t.result, e_translate_result::ok);
    EXPECT_EQ(t.out, "");
    EXPECT_EQ(t.read, 0u);
}

TEST(Mpeg2Transcoder, MalformedRowsFail)
{
    struct row {
        const char* what;
        std::string in;
        bool skip_syntax;
        std::uint32_t count;
        e_translate_result result;
    };
    const row rows[] = {
        {"skip run past the row", "011", true, 1, e_translate_result::skip_overrun},
        {"31 past the row", "00000", true, 30, e_translate_result::skip_overrun},
        {"twelve zero bits", "100" "000000000000" "1111", false, 1, e_translate_result::invalid_code},
        {"codes past the data", "100" "10", false, 1, e_translate_result::input_ended},
        {"run past position 63", "100" + repeat("000001" "111111" "000000000001", 2), false, 1,
         e_translate_result::coefficient_overrun},
    };
    for (const row& r : rows) EXPECT_EQ(translate(r.in, 0, r.skip_syntax, r.count).result, r.result) << r.what;
    // A row that does not fit the room fails with nothing written past it.
    EXPECT_EQ(translate("00000", 0, true, 31, 16).result, e_translate_result::output_full);
}

TEST(Mpeg2Transcoder, AddressIncrements)
{
    struct row {
        std::uint32_t increment, escapes, bits, length;
    };
    for (const row r : {row{1, 0, 0b1, 1}, row{2, 0, 0b011, 3}, row{33, 0, 0b00000011000, 11},
                        row{34, 1, 0b1, 1}, row{120, 3, 0b0000010010, 10}}) {
        const address_increment_code c = mpeg2_address_increment(r.increment);
        EXPECT_EQ(c.escapes, r.escapes) << r.increment;
        EXPECT_EQ(c.bits, r.bits) << r.increment;
        EXPECT_EQ(c.length, r.length) << r.increment;
    }
}

}  // namespace
}  // namespace vantrel
