/*
 * Checks the row bit writer and the VLC block writers by reading their output back as strings of 0
 * and 1. The first tests drive row_bit_writer alone: resuming inside a byte, long runs of random
 * codes, and stores near the end of the room. The fixture tests then fill blocks, AC maps and
 * flags in a kernel_context, run a block writer over them and compare the bits with codes spelled
 * out by hand or with a second writer's output. A writer has to be resumed before use and finished
 * before its bytes are read, because up to 63 bits may still be pending in the accumulator.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "codec/vantrel/bitstream/block_coder.h"
#include "codec/vantrel/bitstream/code_tables.h"
#include "codec/vantrel/fast_encoder/row_bit_writer.h"
#include "codec/vantrel/fast_encoder/vlc_writers.h"
#include "codec/vantrel/frame/kernel_context.h"

namespace vantrel {
namespace {

// Stream bits from..to as a string, first bit on the left.
std::string bits(const std::vector<std::uint8_t>& buffer, std::size_t from, std::size_t to)
{
    std::string s;
    // The lowest bit of a byte comes first in the stream, so the value 6 put with length 4 reads
    // "0110" and the value 1 put with length 2 reads "10".
    for (std::size_t p = from; p < to; ++p) s += ((buffer[p / 8] >> (p % 8)) & 1) ? '1' : '0';
    return s;
}

TEST(RowBitWriter, ResumesInsideAByteAndClearsWhatFollows)
{
    std::vector<std::uint8_t> buffer(16, 0xFF);
    row_bit_writer w;
    // Bit 13 is bit 5 of byte 1, hence offset 1 and five bits already pending that must survive
    // the next store.
    w.resume(buffer.data(), 16, 13);
    EXPECT_EQ(w.offset, 1u);
    EXPECT_EQ(w.count, 5u);
    w.put(6, 4);  // end of block
    EXPECT_EQ(w.count, 9u);
    EXPECT_EQ(w.finish(), 17u);
    EXPECT_EQ(buffer[0], 0xFF);
    EXPECT_EQ(buffer[1], 0x1F | 0xC0);  // bits 0 to 4 kept, then 0, 1, 1
    EXPECT_EQ(buffer[2], 0);             // the last code bit, then zeros
    // The end, bit 17, lies in byte 2. The zeros cover the eight bytes from there, 2 to 9, and
    // byte 10 keeps its old value.
    for (std::size_t i = 3; i < 10; ++i) EXPECT_EQ(buffer[i], 0) << i;
    EXPECT_EQ(buffer[10], 0xFF);
}

// Any sequence of codes comes out as if written bit by bit, across the
// accumulator's 64-bit boundary and from any start position.
TEST(RowBitWriter, CodesComeOutInOrderFromAnyStart)
{
    // The fixed seed gives the same sequence on each run, so a failing trial can be repeated.
    std::mt19937 random(7);
    for (int trial = 0; trial < 200; ++trial) {
        std::vector<std::uint8_t> buffer(512, 0);
        std::string want;
        const std::uint32_t start = random() % 64;
        for (std::uint32_t p = 0; p < start; ++p) {
            const bool bit = random() & 1;
            buffer[p / 8] |= std::uint8_t(bit << (p % 8));
            want += bit ? '1' : '0';
        }
        row_bit_writer w;
        w.resume(buffer.data(), 512, start);
        for (int n = 0; n < 100; ++n) {
            // Lengths run from 1 to 24, which keeps the mask shift on the next line inside 32
            // bits.
            const unsigned length = 1 + random() % 24;
            const std::uint32_t value = random() & ((1u << length) - 1);
            for (unsigned i = 0; i < length; ++i) want += ((value >> i) & 1) ? '1' : '0';
            w.put_checked(value, length);
            ASSERT_LT(w.count, 64u);
        }
        const std::uint32_t end = w.finish();
        // At most 63 start bits and 100 codes of 24 bits make 2463 bits, about 308 bytes, so 512
        // bytes are enough for any trial.
        ASSERT_FALSE(w.overflow);
        ASSERT_EQ(end, want.size());
        ASSERT_EQ(bits(buffer, 0, end), want);
        // The zeros are checked up to eight bytes past the byte that holds the end: for an end of
        // 100 that is bits 100 to 159.
        ASSERT_EQ(bits(buffer, end, 8 * (end / 8 + 8)), std::string(8 * (end / 8 + 8) - end, '0'));
    }
    // A fill of exactly 64 stores the word and leaves nothing pending.
    std::vector<std::uint8_t> buffer(32, 0);
    row_bit_writer w;
    w.resume(buffer.data(), 32, 0);
    w.put_checked(0xFFFFFF, 24);
    w.put_checked(0xFFFFFF, 24);
    w.put_checked(0xFFFF, 16);
    EXPECT_EQ(w.count, 0u);
    EXPECT_EQ(w.offset, 8u);
    EXPECT_EQ(w.accumulator, 0u);
}

TEST(RowBitWriter, StoresStayInsideTheOutput)
{
    // The sizes lie below, at and above the eight bytes of a full word store, with no room at all
    // as the extreme. The 16 bytes of 0xAB behind the room show any store that goes too far.
    for (std::uint32_t room : {0u, 1u, 5u, 8u, 13u}) {
        std::vector<std::uint8_t> buffer(room + 16, 0xAB);
        row_bit_writer w;
        w.resume(buffer.data(), room, 0);
        // Exactly the room: no overflow.
        for (std::uint32_t i = 0; i < room; ++i) w.put_checked(0x5A, 8);
        EXPECT_EQ(w.finish(), 8 * room);
        EXPECT_FALSE(w.overflow) << room;
        for (std::uint32_t i = 0; i < room; ++i) EXPECT_EQ(buffer[i], 0x5A);
        // One bit more does not fit.
        w.put_checked(1, 1);
        w.finish();
        EXPECT_TRUE(w.overflow) << room;
        for (std::uint32_t i = room; i < buffer.size(); ++i) ASSERT_EQ(buffer[i], 0xAB) << room << " byte " << i;
    }
}

// The writer points into buffer, so both live in the fixture. A test that wants a second string
// resumes w at bit 0 first, otherwise the new codes follow the old ones.
struct writer_fixture : testing::Test {
    std::unique_ptr<kernel_context> k = std::make_unique<kernel_context>();
    std::vector<std::uint8_t> buffer = std::vector<std::uint8_t>(4096, 0);
    row_bit_writer w;
    writer_fixture() { w.resume(buffer.data(), 4096, 0); }

    // Sets block b from scan-ordered values, with its map and flag as the loaders leave them.
    void set_block(unsigned b, std::initializer_list<std::pair<int, int>> values)
    {
        std::int16_t* block = kernel_block(*k, b);
        std::fill(block, block + 64, std::int16_t(0));
        std::uint64_t mask = 0;
        for (auto [position, value] : values) {
            block[position] = std::int16_t(value);
            // Bit i of the map stands for scan position i + 1, so position 63 sets bit 62 and the
            // DC at position 0 has no bit. Zero values set none either, which lets {0, 0} spell
            // out an absent DC.
            if (position > 0 && value != 0) mask |= std::uint64_t{1} << (position - 1);
        }
        k->ac_nonzero_mask[b] = mask;
        // 0 is an empty block, 2 DC only, 1 AC only and 3 both. The flagged writer singles out 0
        // and 2; 1 and 3 both get the prefix 0 and the plain block.
        k->block_flags[b] = std::uint8_t((block[0] != 0 ? 2 : 0) + (mask != 0 ? 1 : 0));
    }
    std::string written()
    {
        const std::uint32_t end = w.finish();
        return bits(buffer, 0, end);
    }
};

TEST_F(writer_fixture, PlainAndFlaggedBlocks)
{
    for (unsigned b = 0; b < 16; ++b) set_block(b, {});
    vlc_write_luma_blocks.plain(*k, w);
    // Each block is the luma code "100" for a zero DC followed by the end of block "0110".
    EXPECT_EQ(written(), "1000110100011010001101000110");  // four empty luma blocks, 7 bits each
    w.resume(buffer.data(), 4096, 0);
    vlc_write_chroma420_blocks.plain(*k, w);
    // A zero chroma DC is only "00", so an empty chroma block takes 6 bits.
    EXPECT_EQ(written(), "000110" "000110");
    w.resume(buffer.data(), 4096, 0);
    vlc_write_luma_blocks.flagged(*k, w);
    EXPECT_EQ(written(), "10101010");

    set_block(4, {{0, 1}});            // DC only
    set_block(6, {{0, 0}, {1, 1}});    // AC only
    w.resume(buffer.data(), 4096, 0);
    vlc_write_chroma420_blocks.flagged(*k, w);
    // Block 4 is the prefix 11 and the DC code alone, with no end of block. Block 6 is the prefix
    // 0, a zero DC, run 0 with level 1, and the end of block.
    EXPECT_EQ(written(), "11" "011" "0" "00" "100" "0110");
    w.resume(buffer.data(), 4096, 0);
    vlc_write_chroma420_blocks.plain(*k, w);
    EXPECT_EQ(written(), "011" "0110" "00" "100" "0110");

    // Only bit 62 of the map is set, so the run is 62, the longest one a block can have.
    set_block(12, {{0, 0}, {63, -1}});  // run 62
    set_block(14, {});
    set_block(13, {});
    set_block(15, {});
    w.resume(buffer.data(), 4096, 0);
    vlc_write_alpha_blocks.flagged(*k, w);
    const std::uint32_t escape = ac_code_entry(codec_tables(), 62, -1);
    std::string escape_bits;
    // A table entry holds the code from bit 8 up and its length in the low 8 bits, so the 24 code
    // bits are read from bit 8.
    for (unsigned i = 0; i < 24; ++i) escape_bits += ((escape >> (8 + i)) & 1) ? '1' : '0';
    EXPECT_EQ(written(), "0" "100" + escape_bits + "0110" "10" "10" "10");
    EXPECT_EQ(k->coder_status, 0);
}

TEST_F(writer_fixture, EveryCoefficientNonzero)
{
    std::int16_t* block = kernel_block(*k, 0);
    // Odd positions get 1 and even ones -1, so each of the 63 AC codes has run 0 and only the last
    // of its three bits, the sign, changes.
    for (int i = 0; i < 64; ++i) block[i] = std::int16_t(i % 2 ? 1 : -1);
    block[0] = 0;
    // Bits 0 to 62 are set. Bit 63 would mean scan position 64, which does not exist.
    k->ac_nonzero_mask[0] = ~std::uint64_t{0} >> 1;
    vlc_write_dc(*k, block, false, w);
    vlc_write_ac(*k, block, k->ac_nonzero_mask[0], w);
    std::string want = "100";
    for (int i = 1; i < 64; ++i) want += i % 2 ? "100" : "101";
    EXPECT_EQ(written(), want + "0110");
}

// A dense block near the end of the output, from every start bit: the same
// bytes as with room to spare wherever they fit, nothing past the end, and
// an overflow exactly when the block's bits pass it.
TEST_F(writer_fixture, BlocksNearTheEndOfTheOutput)
{
    std::mt19937 random(7);
    std::int16_t* block = kernel_block(*k, 0);
    for (int trial = 0; trial < 40; ++trial) {
        std::uint64_t mask = 0;
        for (int i = 1; i < 64; ++i) {
            // 3000 reaches past the level range and so brings in clamping, while 6 keeps the
            // levels small; the block's length varies widely between trials.
            const int magnitude = trial % 4 == 0 ? 3000 : trial % 4 == 1 ? 400 : 6;
            block[i] = std::int16_t(random() % 3 == 0 ? 0 : int(random() % (2 * magnitude + 1)) - magnitude);
            if (block[i] != 0) mask |= std::uint64_t{1} << (i - 1);
        }
        const std::uint32_t start = std::uint32_t(random() % 64);
        std::vector<std::uint8_t> roomy(1024, 0);
        row_bit_writer all;
        // With 1024 bytes the 260 that write_ac asks for past the offset are there, so this
        // reference comes from the unchecked loop. Any limit below 260 sends the near writer
        // through the checked one.
        all.resume(roomy.data(), 1024, start);
        vlc_write_ac(*k, block, mask, all);
        const std::uint32_t end = all.finish();
        // The limits go from the byte of the start position to nine bytes past the end, so both
        // the overflowing sizes and those where a whole word store just fits are met.
        for (std::uint32_t limit = start / 8; limit <= (end + 7) / 8 + 9; ++limit) {
            std::vector<std::uint8_t> out(limit + 16, 0xA5);
            std::fill(out.begin(), out.begin() + limit, std::uint8_t(0));
            row_bit_writer near;
            near.resume(out.data(), limit, start);
            vlc_write_ac(*k, block, mask, near);
            near.finish();
            // The comparison is in bits: an end of 81 overflows 10 bytes and fits in 11.
            ASSERT_EQ(near.overflow, end > 8 * limit) << trial << " " << limit;
            for (std::size_t i = limit; i < out.size(); ++i) ASSERT_EQ(out[i], 0xA5) << trial << " " << limit;
            if (!near.overflow) {
                ASSERT_TRUE(std::equal(out.begin(), out.begin() + limit, roomy.begin())) << trial << " " << limit;
            }
        }
    }
}

// Coding against the reference records can give differences the codes
// cannot carry: they are written clamped, inside the tables, and reported.
TEST_F(writer_fixture, DifferencesOutOfRangeAreClampedAndReported)
{
    // Each row gives the input, the status it must raise and the in-range pair whose codes it must
    // equal. The ranges differ: a level may be -2048, a DC difference stops at -2047. The last row
    // sits on both lower limits and raises nothing.
    const struct {
        int dc, level;
        std::uint16_t status;
        int coded_dc, coded_level;
    } cases[] = {{0, 4095, e_status_ac_clamped, 0, 2047},
                 {0, -4095, e_status_ac_clamped, 0, -2048},
                 {2048, 1, e_status_dc_clamped, 2047, 1},
                 {-4000, 1, e_status_dc_clamped, -2047, 1},
                 {-2047, -2048, 0, -2047, -2048}};
    for (const auto& c : cases) {
        // The writers only OR bits into the status, so a bit left from the previous case would
        // stay.
        k->coder_status = 0;
        set_block(0, {{0, c.dc}, {5, c.level}});
        w.resume(buffer.data(), 4096, 0);
        vlc_write_dc(*k, kernel_block(*k, 0), false, w);
        vlc_write_ac(*k, kernel_block(*k, 0), k->ac_nonzero_mask[0], w);
        const std::string got = written();

        set_block(1, {{0, c.coded_dc}, {5, c.coded_level}});
        std::vector<std::uint8_t> other(64, 0);
        row_bit_writer plain;
        plain.resume(other.data(), 64, 0);
        vlc_write_dc(*k, kernel_block(*k, 1), false, plain);
        vlc_write_ac(*k, kernel_block(*k, 1), k->ac_nonzero_mask[1], plain);
        const std::uint32_t end = plain.finish();
        EXPECT_EQ(got, bits(other, 0, end)) << c.dc << "/" << c.level;
        // The second coding used values in range and added no bits, so the status is still that of
        // the first.
        EXPECT_EQ(k->coder_status, c.status) << c.dc << "/" << c.level;
    }
}

}  // namespace
}  // namespace vantrel
