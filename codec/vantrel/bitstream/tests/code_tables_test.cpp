/*
 * Checks the codec's precomputed code tables against the pair list, against words written out by
 * hand and against their own decode tables. Codes are compared as strings of bits in stream order,
 * where the lowest bit of a stored code comes first. Several tables pack an entry into one 32-bit
 * value with the length in the low 8 bits and the code above it; others keep codes and lengths in
 * separate arrays. The tests share the tables from codec_tables() and only read them. The last
 * tests cover block flag weights, the zigzag order and bit reversal.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "codec/vantrel/bitstream/code_list.h"
#include "codec/vantrel/bitstream/code_tables.h"
#include "codec/vantrel/bitstream/tests/block_syntax_reader.h"
#include "codec/vantrel/bitstream/zigzag.h"

namespace vantrel {
namespace {

using testing::digits_of;

// Code 4 with length 3 gives "001". The length has to come along, since zero bits at the end of a
// word leave no trace in the number.
std::string entry_digits(std::uint32_t code, unsigned length) { return digits_of({code, static_cast<std::uint8_t>(length)}); }

// Compares ordered pairs, because either word may be the shorter one. Two equal words count as a
// clash too. On failure clash names the first pair found; on success it is left as it was.
bool prefix_free(const std::vector<std::string>& words, std::string* clash) {
    for (std::size_t i = 0; i < words.size(); ++i)
        for (std::size_t j = 0; j < words.size(); ++j)
            if (i != j && words[j].compare(0, words[i].size(), words[i]) == 0) {
                *clash = words[i] + " / " + words[j];
                return false;
            }
    return true;
}

TEST(CodeTables, RunLevelWordsWithEscapeAndEndOfBlockArePrefixFree) {
    std::vector<std::string> words = {"0110", "000001"};
    // These words go in without their sign bit. The sign follows a complete word, so it cannot
    // affect whether the words can be told apart.
    for (const ac_code_pair& p : ac_code_pairs()) words.push_back(digits_of(p.word));
    std::string clash;
    EXPECT_TRUE(prefix_free(words, &clash)) << clash;
    // Twelve zero bits never start a code: the decoders take them as an invalid code.
    for (const auto& w : words) EXPECT_NE(w.substr(0, 12), std::string(12, '0')) << w;

    std::vector<std::string> luma(testing::luma_size_words.begin(), testing::luma_size_words.end());
    std::vector<std::string> chroma(testing::chroma_size_words.begin(), testing::chroma_size_words.end());
    EXPECT_TRUE(prefix_free(luma, &clash)) << clash;
    EXPECT_TRUE(prefix_free(chroma, &clash)) << clash;
    // Sizes 0 to 11 cover differences up to 2047, the largest value that fits in 11 bits.
    for (unsigned s = 0; s < 12; ++s) {
        EXPECT_EQ(digits_of(dc_size_code_luma(s)), testing::luma_size_words[s]);
        EXPECT_EQ(digits_of(dc_size_code_chroma(s)), testing::chroma_size_words[s]);
    }
}

TEST(CodeTables, EveryPairOfTheListHasItsWordAndSignAndNothingElseDoes) {
    const vlc_tables& t = codec_tables();
    const auto pairs = ac_code_pairs();
    EXPECT_EQ(pairs.size(), 121u);
    std::set<std::pair<int, int>> listed;
    for (const ac_code_pair& p : pairs) {
        // The set holds magnitudes, so one entry stands for both signs when the loop below decides
        // what must be an escape.
        listed.insert({p.run, p.level});
        for (int sign : {1, -1}) {
            const std::uint32_t e = ac_code_entry(t, p.run, sign * p.level);
            // A stored entry already includes the sign, hence one bit more than the word in the
            // list. The sign is the last bit, 1 for negative.
            ASSERT_EQ(e & 0xFF, p.word.length + 1u);
            EXPECT_EQ(entry_digits(e >> 8, e & 0xFF), digits_of(p.word) + (sign < 0 ? "1" : "0"));
        }
    }
    // Everything else, level 0 included, is the 24-bit escape.
    for (unsigned run = 0; run < 64; ++run)
        for (int level = -2048; level <= 2047; ++level) {
            if (listed.count({run, level < 0 ? -level : level})) continue;
            const std::uint32_t e = ac_code_entry(t, run, level);
            // 6 bits of escape word, 6 of run and 12 of level. With the 8-bit length this fills
            // the 32-bit entry exactly.
            ASSERT_EQ(e & 0xFF, 24u) << run << " " << level;
            // The escape word 000001 reads as 0b100000 because its first bit is the lowest. The
            // run starts at bit 6 and level + 2048 at bit 12, so level 41 is stored as 2089.
            ASSERT_EQ(e >> 8, 0b100000u | (run << 6) | (static_cast<std::uint32_t>(level + 2048) << 12));
        }
}

TEST(CodeTables, TheTenFurtherPairsTakeTheirWords) {
    const struct {
        int run, level;
        const char* word;
    } further[] = {{1, 19, "0000000011000"}, {1, 20, "0000000010111"}, {2, 6, "000000011000"},
                   {2, 7, "000000010100"},   {2, 8, "000000010011"},   {2, 9, "000000010000"},
                   {2, 10, "0000000011010"}, {2, 11, "0000000011001"}, {3, 5, "000000011011"},
                   {4, 4, "000000011101"}};
    for (const auto& f : further) {
        const std::uint32_t e = ac_code_entry(codec_tables(), static_cast<unsigned>(f.run), f.level);
        // The words are listed without a sign; the added "0" is the sign bit of a positive level.
        EXPECT_EQ(entry_digits(e >> 8, e & 0xFF), std::string(f.word) + "0") << f.run << "/" << f.level;
    }
    // Just past the list: escaped.
    for (auto [run, level] : {std::pair{1, 21}, {2, 12}, {32, 1}, {0, 41}, {5, 4}})
        EXPECT_EQ(ac_code_entry(codec_tables(), static_cast<unsigned>(run), level) & 0xFF, 24u);
}

TEST(CodeTables, DcAndAcEntriesOfTheWorkedCases) {
    const vlc_tables& t = codec_tables();
    // Differences start at -2048, so difference 0 sits at index 2048.
    const auto dc = [&](bool chroma, int d) {
        const unsigned i = static_cast<unsigned>(d + 2048);
        return chroma ? entry_digits(t.dc_chroma_codes[i], t.dc_chroma_lengths[i])
                      : entry_digits(t.dc_luma_codes[i], t.dc_luma_lengths[i]);
    };
    EXPECT_EQ(dc(false, 0), "100");
    EXPECT_EQ(dc(true, 0), "00");
    EXPECT_EQ(dc(false, -1), "000");
    EXPECT_EQ(dc(false, 5), "101101");
    // A negative difference is stored as d + 2^size - 1. For -5 the size is 3 and the value -5 + 7
    // = 2, sent low bit first as 010 after the size word 101.
    EXPECT_EQ(dc(false, -5), "101010");
    EXPECT_EQ(dc(false, 2047), "111111111" + std::string(11, '1'));
    EXPECT_EQ(dc(true, -2047), "1111111111" + std::string(11, '0'));
    EXPECT_EQ(dc(false, -2048), dc(false, -2047));  // never looked up: the coders clamp first
    unsigned longest_luma = 0, longest_chroma = 0;
    // Starts at 1 because index 0 is -2048, which has no code of its own.
    for (int i = 1; i < 4096; ++i) {
        longest_luma = std::max<unsigned>(longest_luma, t.dc_luma_lengths[i]);
        longest_chroma = std::max<unsigned>(longest_chroma, t.dc_chroma_lengths[i]);
    }
    // 9 bits of size word and 11 of value; chroma has a 10-bit word for size 11. The block coder
    // tests build their longest block on these two figures.
    EXPECT_EQ(longest_luma, 20u);
    EXPECT_EQ(longest_chroma, 21u);

    const std::uint32_t minus_one = ac_code_entry(t, 0, -1);
    EXPECT_EQ(entry_digits(minus_one >> 8, minus_one & 0xFF), "101");
    // Escape levels: 2047, -2047 and -2048 have level fields 4095, 1 and 0.
    for (auto [level, field] : {std::pair{2047, 4095u}, {-2047, 1u}, {-2048, 0u}})
        EXPECT_EQ(ac_code_entry(t, 3, level) >> 20, field);
}

TEST(CodeTables, Sizes) {
    const vlc_tables& t = codec_tables();
    // For each component, 4096 differences with a 4-byte code and a 1-byte length: 2 * 4096 * 5 =
    // 40,960.
    EXPECT_EQ(sizeof t.dc_luma_codes + sizeof t.dc_luma_lengths + sizeof t.dc_chroma_codes + sizeof t.dc_chroma_lengths,
              40960u);
    // 64 runs times 4096 levels at 4 bytes each, so run and level reach their entry without a
    // search.
    EXPECT_EQ(sizeof t.ac_codes, 1048576u);
    EXPECT_EQ(sizeof t.alpha_codes, 256u * 128 * 4);
    EXPECT_EQ(sizeof t.alpha_run_decode, 2048u);
    // The tables are already in use at this point, so a repeated call must also report success.
    EXPECT_TRUE(init_codec_tables());
}

TEST(CodeTables, AlphaCodesAndTheirDecodeTablesAgree) {
    const vlc_tables& t = codec_tables();
    EXPECT_EQ(entry_digits(t.alpha_codes[1][0], t.alpha_lengths[1][0]), "010");
    // The run code comes first: 1011 is 10 followed by 4 - 1 in two bits. The value 0 then takes
    // the long form, 00 and eight plain bits.
    EXPECT_EQ(entry_digits(t.alpha_codes[0][4], t.alpha_lengths[0][4]), "1011" "00" "00000000");
    // The end code is 110 in stream order, which reads as 0b011 here.
    EXPECT_EQ(t.alpha_run_decode[0b011], alpha_end_entry);
    // For value 200 after a run of 127, the run form is ten 1 bits (1023), then come two 0 bits,
    // and 200 starts at bit 12: 200 * 4096 + 1023 = 820223, in 20 bits.
    const struct {
        unsigned v, k;
        std::uint32_t code;
        unsigned length;
    } telling[] = {{1, 0, 2, 3},     {255, 0, 6, 3},     {2, 0, 4, 6},       {254, 0, 12, 6},
                   {3, 1, 161, 9},   {128, 0, 1024, 11}, {1, 5, 1071, 12},   {200, 127, 820223, 20}};
    for (const auto& e : telling) {
        EXPECT_EQ(t.alpha_codes[e.v][e.k], e.code) << e.v << "/" << e.k;
        EXPECT_EQ(t.alpha_lengths[e.v][e.k], e.length) << e.v << "/" << e.k;
    }
    // Every symbol decodes back through the 10-bit tables, whatever follows it.
    for (unsigned v = 0; v < 256; ++v)
        for (unsigned k = 0; k < 128; ++k) {
            const std::uint32_t code = t.alpha_codes[v][k];
            // The table is indexed by the next 10 bits of the stream, enough for the longest run
            // form. Its entry holds the run in the low byte and the number of bits used in the
            // high byte.
            const std::uint16_t run = t.alpha_run_decode[code & 1023];
            ASSERT_NE(run, alpha_end_entry);
            const unsigned k_read = run & 0xFF, used = run >> 8;
            // The 7-bit skip form is written only for 5 and more.
            ASSERT_EQ(k_read, k);
            // Run 0 is a single bit, runs 1 to 4 take 2 + 2 bits, and longer runs 3 + 7.
            ASSERT_EQ(used, k == 0 ? 1u : k <= 4 ? 4u : 10u);
            // Shifting out the run's bits brings the first bit of the value code down to bit 0,
            // where the second table expects it.
            const std::uint16_t value = t.alpha_value_decode[(code >> used) & 1023];
            ASSERT_EQ(value & 0xFF, v);
            ASSERT_EQ(used + (value >> 8), t.alpha_lengths[v][k]);
        }
}

// The rows that pin the fast writers' tables: DC differences in both
// components, stored AC entries and escapes, skip counts and the alpha codes,
// all as bit strings in stream order (first bit on the left).
TEST(CodeTables, TellingRowsOfTheWritersTables) {
    const vlc_tables& t = codec_tables();
    const auto dc = [&](bool chroma, int d) {
        // Masking with 4095 lets this version take differences beyond the table; they wrap modulo
        // 4096 instead of reading outside it.
        const unsigned i = static_cast<unsigned>(d + 2048) & 4095;
        return chroma ? entry_digits(t.dc_chroma_codes[i], t.dc_chroma_lengths[i])
                      : entry_digits(t.dc_luma_codes[i], t.dc_luma_lengths[i]);
    };
    const struct {
        int d;
        const char* luma;
        const char* chroma;
    } dc_rows[] = {{0, "100", "00"},
                   {1, "001", "011"},
                   {-1, "000", "010"},
                   {2, "0101", "1001"},
                   {-2, "0110", "1010"},
                   {4, "101001", "110001"},
                   {-4, "101110", "110110"},
                   {1024, "11111111100000000001", "111111111100000000001"},
                   {-2047, "11111111100000000000", "111111111100000000000"}};
    for (const auto& r : dc_rows) {
        // Luma -2 gives 0110, the same bits as the end of block. The reader can tell them apart
        // because the DC code comes first in a block, before it looks for run and level words.
        EXPECT_EQ(dc(false, r.d), r.luma) << r.d;
        EXPECT_EQ(dc(true, r.d), r.chroma) << r.d;
    }
    // The same codes as raw numbers: 100 is 1, 001 is 4 and 000 is 0, since the first bit of the
    // stream is the lowest.
    EXPECT_EQ(t.dc_luma_codes[2048], 1u);
    EXPECT_EQ(t.dc_luma_codes[2049], 4u);
    EXPECT_EQ(t.dc_luma_codes[2047], 0u);
    // 2048 and -2048 share index 0, which codes as -2047; 4095 is -1 modulo 4096.
    for (bool chroma : {false, true}) {
        EXPECT_EQ(dc(chroma, 2048), dc(chroma, -2047));
        EXPECT_EQ(dc(chroma, -2048), dc(chroma, -2047));
        EXPECT_EQ(dc(chroma, 4095), dc(chroma, -1));
    }

    const auto ac = [&](unsigned run, int level) {
        const std::uint32_t e = ac_code_entry(t, run, level);
        return entry_digits(e >> 8, e & 0xFF);
    };
    // 259 is 1 * 256 + 3: the bits 100 read as 1, with length 3. The sign of -1 adds bit 2, so its
    // code is 5 and the entry 5 * 256 + 3 = 1283.
    EXPECT_EQ(ac_code_entry(t, 0, 1), 259u);
    EXPECT_EQ(ac_code_entry(t, 0, -1), 1283u);
    EXPECT_EQ(ac_code_entry(t, 1, 1), 516u);
    EXPECT_EQ(ac(31, 1), "00000000000110110");
    EXPECT_EQ(ac(1, 18), "00000000000100000");
    EXPECT_EQ(ac(1, 19), "00000000110000");
    // Escape word 000001, run 000000, then 41 + 2048 = 2089 in twelve bits, low bit first.
    EXPECT_EQ(ac(0, 41), "000001000000100101000001");
    EXPECT_EQ(ac(63, -1), "000001111111111111111110");
    // One pair has a run too long for the list, the other has level 0; both must still give a full
    // escape.
    for (auto [run, level] : {std::pair{32u, 1}, {5u, 0}}) EXPECT_EQ(ac(run, level).size(), 24u);
    EXPECT_EQ(ac(0, -2048), "000001000000000000000000");

    const std::pair<unsigned, const char*> skips[] = {{0, "1"},       {1, "010"},      {2, "011"},       {3, "00100"},
                                                      {4, "00110"},   {7, "0001000"},  {9, "0001010"},   {30, "000011111"}};
    for (auto [c, word] : skips) EXPECT_EQ(entry_digits(t.skip_run_codes[c], t.skip_run_lengths[c]), word) << c;
    // 30 is the last count with a word of its own, as the escape already stands for 31.
    for (unsigned c = 0; c < 31; ++c) {
        EXPECT_GE(t.skip_run_lengths[c], 1u);
        EXPECT_LE(t.skip_run_lengths[c], 9u);
        // Five zero bits start no entry: they are the escape for 31 more.
        EXPECT_NE(entry_digits(t.skip_run_codes[c], t.skip_run_lengths[c]).substr(0, 5), "00000") << c;
    }

    const auto run_code = [&](unsigned n) { return entry_digits(t.alpha_zero_run_codes[n] >> 8, t.alpha_zero_run_codes[n] & 0xFF); };
    // The index is a difference taken as a byte, so -1 is 255. Differences 1 and -1 share the
    // prefix 10 or 11, where the second bit is the sign.
    const auto value_code = [&](unsigned d) { return entry_digits(t.alpha_value_codes[d] >> 8, t.alpha_value_codes[d] & 0xFF); };
    EXPECT_EQ(run_code(0), "0");
    EXPECT_EQ(run_code(3), "1001");
    // The prefix 111, then the run itself in seven bits, low bit first: 5 is 1010000. Unlike the
    // short form, nothing is subtracted from the run.
    EXPECT_EQ(run_code(5), "1111010000");
    EXPECT_EQ(value_code(1), "10");
    EXPECT_EQ(value_code(255), "11");
    // After 01 comes the sign bit 0 and then 5 - 2 = 3 in two bits. The next value, 6, no longer
    // fits this form and takes ten bits.
    EXPECT_EQ(value_code(5), "01011");
    EXPECT_EQ(value_code(6), "0001100000");
    // The pair codes are the run code then the value code.
    for (unsigned v = 0; v < 256; v += 17)
        for (unsigned n = 0; n < 128; n += 9)
            EXPECT_EQ(entry_digits(t.alpha_codes[v][n], t.alpha_lengths[v][n]), run_code(n) + value_code(v));
}

// The form bit of a coded macroblock: the sum of its blocks' weights, the
// flagged form unless the sum is negative.
TEST(CodeTables, FlagWeightsChooseTheForm) {
    // The numbers in both lists are indexes into the weight tables, one for each block: four luma
    // and two chroma.
    const auto score = [](std::initializer_list<int> luma, std::initializer_list<int> chroma) {
        int s = 0;
        for (int f : luma) s += block_flag_weights_luma[static_cast<std::size_t>(f)];
        for (int f : chroma) s += block_flag_weights_chroma[static_cast<std::size_t>(f)];
        return s;
    };
    // Four empty luma blocks give 4 * 5 = 20 and the two chroma blocks -1 each. The sum 18 is not
    // negative, so the flagged form is chosen.
    EXPECT_EQ(score({0, 0, 0, 0}, {3, 3}), 18);
    EXPECT_EQ(score({3, 3, 3, 3}, {3, 3}), -6);
    // Changing one luma block from 3 to 2 raises the sum from -6 to -3, which is still negative
    // and so does not change the form.
    EXPECT_EQ(score({2, 3, 3, 3}, {3, 3}), -3);
    // Each weight is what the flagged form saves: 7 plain bits of an empty
    // luma block against 2, 6 of an empty chroma block against 2.
    EXPECT_EQ(block_flag_weights_luma[0], 3 + 4 - 2);
    EXPECT_EQ(block_flag_weights_chroma[0], 2 + 4 - 2);
}

TEST(CodeTables, ZigzagAndBitReversal) {
    EXPECT_EQ((std::vector<int>(zigzag_order.begin(), zigzag_order.begin() + 10)),
              (std::vector<int>{0, 1, 8, 16, 9, 2, 3, 10, 17, 24}));
    EXPECT_EQ((std::vector<int>(zigzag_order.end() - 4, zigzag_order.end())), (std::vector<int>{47, 55, 62, 63}));
    std::set<int> seen(zigzag_order.begin(), zigzag_order.end());
    // 64 different values among 64 entries mean that no coefficient is taken twice.
    EXPECT_EQ(seen.size(), 64u);
    // Each step moves to a neighbour along a diagonal, or one step along an edge.
    for (int i = 1; i < 64; ++i) {
        const int a = zigzag_order[i - 1], b = zigzag_order[i];
        // Row and column are the quotient and remainder by 8. From 1 to 8 the step is one row down
        // and one column left, a diagonal; from 0 to 1 it is a single step along the top edge.
        const int dv = b / 8 - a / 8, du = b % 8 - a % 8;
        EXPECT_TRUE((dv == 1 && du == -1) || (dv == -1 && du == 1) || (dv + du == 1 && dv * du == 0)) << i;
    }
    EXPECT_EQ(reverse_bits(0b1101, 4), 0b1011u);
    // The width decides where the bits land: in 12 bits the lowest bit moves to bit 11, which is
    // 0x800.
    EXPECT_EQ(reverse_bits(1, 12), 0x800u);
}

}  // namespace
}  // namespace vantrel
