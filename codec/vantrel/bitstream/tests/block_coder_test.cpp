/*
 * Encodes 8x8 coefficient blocks and checks the result against fixed bytes or by decoding it with
 * the independent bit-by-bit reader. Blocks enter by two routes: code_block takes an absolute DC
 * value plus a running predictor and codes predictor minus DC, while write_block_codes expects
 * scan[0] to hold the difference already. Both may change the scan array they are given, so the
 * tests look at it again after the call or keep a copy. Writer and reader both count positions in
 * bits from the start of their span, which lets them be compared directly.
 */
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "codec/vantrel/bitstream/block_coder.h"
#include "codec/vantrel/bitstream/tests/block_syntax_reader.h"

namespace vantrel {
namespace {

// The coded difference is predictor minus dc. With the predictor at 0 throughout the table, the
// sign of d in a name is therefore the opposite of dc: "luma d +5" has dc -5.
struct worked_block {
    const char* name;
    e_block_kind kind;
    int predictor;
    int dc;
    int position;  // of the one AC coefficient, 0 for none
    int level;
    // The first bit of the stream is the lowest bit of the first byte. Luma d 0 is the size word
    // 100 then the end of block 0110: bits 0, 4 and 5 are set, which gives 0x31.
    std::vector<std::uint8_t> bytes;
};

// Each block written from a byte boundary into zeroed bytes.
const std::vector<worked_block> worked_blocks = {
    {"luma d 0", e_block_kind::luma, 0, 0, 0, 0, {0x31}},
    {"luma d +1", e_block_kind::luma, 0, -1, 0, 0, {0x34}},
    {"luma d -1", e_block_kind::luma, 0, 1, 0, 0, {0x30}},
    {"chroma d 0", e_block_kind::cb, 0, 0, 0, 0, {0x18}},
    {"chroma d +1", e_block_kind::cr, 0, -1, 0, 0, {0x36}},
    {"luma d +5", e_block_kind::luma, 0, -5, 0, 0, {0xAD, 0x01}},
    {"luma d -5", e_block_kind::luma, 0, 5, 0, 0, {0x95, 0x01}},
    {"run 0 level 1", e_block_kind::luma, 0, 0, 1, 1, {0x89, 0x01}},
    {"run 0 level -1", e_block_kind::luma, 0, 0, 1, -1, {0xA9, 0x01}},
    {"run 2 level 2", e_block_kind::luma, 0, 0, 3, 2, {0x81, 0x33}},
    {"run 4 level 4", e_block_kind::luma, 0, 0, 5, 4, {0x01, 0x5C, 0x06}},
    {"escape +41", e_block_kind::luma, 0, 0, 1, 41, {0x01, 0x81, 0x14, 0x34}},
    {"escape -41", e_block_kind::luma, 0, 0, 1, -41, {0x01, 0x81, 0xEB, 0x33}},
    {"escape run 62", e_block_kind::luma, 0, 0, 63, 1, {0x01, 0xFD, 0x00, 0x34}},
    {"alpha uses luma codes", e_block_kind::alpha, 0, 0, 0, 0, {0x31}},
};

TEST(BlockCoder, WorkedBlocksGiveTheirBytes) {
    for (const worked_block& b : worked_blocks) {
        std::vector<std::uint8_t> out(16, 0);
        bit_writer w(out);
        std::int16_t scan[64] = {};
        scan[0] = static_cast<std::int16_t>(b.dc);
        // Position 0 holds the DC value, so it can stand for "no AC coefficient" here. A run of n
        // zeros puts the level at position n + 1.
        if (b.position != 0) scan[b.position] = static_cast<std::int16_t>(b.level);
        std::int16_t predictor = static_cast<std::int16_t>(b.predictor);
        EXPECT_EQ(code_block(w, scan, predictor, b.kind, codec_tables()), 0) << b.name;
        // Nothing in the table is clamped, so the predictor left for the next block is exactly
        // this block's DC value.
        EXPECT_EQ(predictor, b.dc) << b.name;
        // byte_length() counts a partly filled last byte. The 7 bits of luma d 0 compare as one
        // byte, the 10 bits of luma d +5 as two.
        out.resize(w.byte_length());
        EXPECT_EQ(out, b.bytes) << b.name;
    }
}

TEST(BlockCoder, DifferenceWithACoefficientFromMidByte) {
    // DC difference 5 and +1 at position 1: 101 101, 10 0, 0110.
    std::vector<std::uint8_t> out(8, 0);
    bit_writer w(out);
    std::int16_t scan[64] = {5, 1};
    EXPECT_EQ(write_block_codes(w, scan, false, codec_tables()), 0);
    // 6 bits of DC, 3 of AC with its sign, and 4 of end of block. The AC sign is bit 8, so this
    // block also checks a code split across two bytes.
    EXPECT_EQ(w.bit_position, 13u);
    EXPECT_EQ(out[0], 0x6D);
    EXPECT_EQ(out[1], 0x0C);
}

TEST(BlockCoder, DifferencesAndLevelsOutsideTheSyntaxAreClampedAndReported) {
    // The size words stop at 11 value bits, so 2047 is the largest magnitude a difference can
    // have.
    const struct {
        int predictor, dc;
        int coded_difference;
    } cases[] = {
        {1023, -1025, 2047},  // 2048 has no code; it must not wrap to the code of -2047
        {-1024, 1024, -2047}, // -2048 likewise: the decoder gets predictor + 2047
        {0, -3000, 2047},
        {0, 3000, -2047},
    };
    for (const auto& c : cases) {
        std::vector<std::uint8_t> out(16, 0);
        bit_writer w(out);
        std::int16_t scan[64] = {static_cast<std::int16_t>(c.dc)};
        std::int16_t predictor = static_cast<std::int16_t>(c.predictor);
        // Equality, not a mask: clamping the DC must not raise another status bit as well.
        EXPECT_EQ(code_block(w, scan, predictor, e_block_kind::luma, codec_tables()), e_status_dc_clamped);
        bit_reader r(std::span<const std::uint8_t>(out.data(), w.byte_length()));
        const auto read = testing::read_block(r, false);
        ASSERT_TRUE(read.has_value());
        EXPECT_EQ((*read)[0], c.coded_difference);
        // What the decoder reconstructs is what the encoder now predicts from.
        EXPECT_EQ(predictor, c.predictor - c.coded_difference);
        // The scan is rewritten to the reconstructed DC. In the first case 1023 - 2047 leaves
        // -1024 in both scan[0] and the predictor instead of -1025; keeping the true value would
        // let encoder and decoder drift apart in later blocks.
        EXPECT_EQ(scan[0], predictor);
    }

    std::vector<std::uint8_t> out(16, 0);
    bit_writer w(out);
    // The per-mode writers' form: a difference of -2048 has no code either.
    std::int16_t scan[64] = {-2048, 4000, 0, -2049, -2048};
    // DC and AC have different lower limits. An AC escape stores level + 2048 in 12 bits, so -2048
    // fits as field 0 and passes unchanged, while -2049 is raised to -2048 and 4000 is cut to
    // 2047.
    EXPECT_EQ(write_block_codes(w, scan, true, codec_tables()), e_status_ac_clamped | e_status_dc_clamped);
    EXPECT_EQ(scan[0], -2047);
    EXPECT_EQ(scan[1], 2047);
    EXPECT_EQ(scan[3], -2048);
    // The clamped values must also be what was written, not just what was put back into scan.
    bit_reader r(std::span<const std::uint8_t>(out.data(), w.byte_length()));
    const auto read = testing::read_block(r, true);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ((*read)[0], -2047);
    EXPECT_EQ((*read)[1], 2047);
    EXPECT_EQ((*read)[3], -2048);
    EXPECT_EQ((*read)[4], -2048);
}

TEST(BlockCoder, RandomBlocksReadBackAtAnyAlignment) {
    std::mt19937 rng(3);
    for (int trial = 0; trial < 400; ++trial) {
        const bool chroma = trial % 2 != 0;
        std::int16_t scan[64] = {};
        // Mostly small levels with some long runs, escapes and full blocks.
        const int density = static_cast<int>(rng() % 5);
        for (int i = 0; i < 64; ++i) {
            // Density 0 to 3 keeps about one position in 2, 3, 4 or 5, which produces runs;
            // density 4 draws a value for all 64. A drawn value may still be 0. Position 0 is
            // filled the same way and serves as the DC difference.
            if (density != 4 && rng() % (density + 2) != 0) continue;
            const int pick = static_cast<int>(rng() % 10);
            scan[i] = static_cast<std::int16_t>(pick < 7 ? static_cast<int>(rng() % 9) - 4
                                                         : static_cast<int>(rng() % 4095) - 2047);
        }
        // The comparison needs its own copy because write_block_codes may alter scan. The drawn
        // values stay within -2047 to 2047, so the status must be 0.
        std::int16_t original[64];
        std::copy(scan, scan + 64, original);
        const unsigned start = static_cast<unsigned>(trial % 8);
        std::vector<std::uint8_t> out(256, 0);
        bit_writer w(out, start);
        ASSERT_EQ(write_block_codes(w, scan, chroma, codec_tables()), 0);
        // The upper bound is the longest DC code, 20 bits for luma or 21 for chroma, plus 63
        // escapes of 24 bits and the 4-bit end of block.
        ASSERT_LE(w.bit_position - start, chroma ? 1537u : 1536u);
        bit_reader r(std::span<const std::uint8_t>(out.data(), w.byte_length()), start);
        const auto read = testing::read_block(r, chroma);
        ASSERT_TRUE(read.has_value()) << trial;
        for (int i = 0; i < 64; ++i) ASSERT_EQ((*read)[i], original[i]) << trial << " at " << i;
        // The reader must stop exactly where the writer did, or a following block would be read
        // from the wrong bit.
        EXPECT_EQ(r.bit_position, w.bit_position);
    }
}

TEST(BlockCoder, WorstCaseBlockAndAFullOutput) {
    // 63 escapes: the longest block.
    std::int16_t scan[64];
    for (int i = 0; i < 64; ++i) scan[i] = 2047;
    std::vector<std::uint8_t> out(200, 0);
    bit_writer w(out);
    write_block_codes(w, scan, true, codec_tables());
    // 1537 bits in all, which need 193 of the 200 bytes.
    EXPECT_EQ(w.bit_position, 21u + 63 * 24 + 4);

    // A block that does not fit reports it and writes nothing past the room.
    for (int i = 0; i < 64; ++i) scan[i] = 2047;
    std::vector<std::uint8_t> small(40, 0xEE);
    // The writer sees 32 bytes, or 256 bits, for a luma block of 1536 bits. The 8 bytes of 0xEE
    // behind them belong to the vector, so a write past the room shows up as a changed byte.
    bit_writer tight(std::span<std::uint8_t>(small.data(), 32));
    EXPECT_EQ(write_block_codes(tight, scan, false, codec_tables()) & e_status_overflow, e_status_overflow);
    for (std::size_t i = 32; i < small.size(); ++i) EXPECT_EQ(small[i], 0xEE);
}

TEST(BlockCoder, PredictorRunsFromBlockToBlock) {
    std::vector<std::uint8_t> out(16, 0);
    bit_writer w(out);
    std::int16_t predictor = 0;
    std::int16_t a[64] = {10}, b[64] = {7};
    code_block(w, a, predictor, e_block_kind::luma, codec_tables());
    code_block(w, b, predictor, e_block_kind::luma, codec_tables());
    bit_reader r(std::span<const std::uint8_t>(out.data(), w.byte_length()));
    // The first block codes 0 - 10 and leaves the predictor at 10; the second codes 10 - 7 = 3.
    // Both reads share one reader and the blocks lie back to back without padding, so the reads
    // must stay in this order.
    EXPECT_EQ((*testing::read_block(r, false))[0], -10);
    EXPECT_EQ((*testing::read_block(r, false))[0], 3);
}

}  // namespace
}  // namespace vantrel
