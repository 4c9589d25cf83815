// The AYUV path's macroblock coefficient decoders: the block orders of the
// five members, the no-AC marker, the encoder's codes read back, and damaged
// macroblocks that fail inside the slice's data.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "codec/vantrel/bitstream/bit_writer.h"
#include "codec/vantrel/bitstream/block_coder.h"
#include "codec/vantrel/bitstream/zigzag.h"
#include "codec/vantrel/decoder/coefficient_decoders.h"
#include "codec/vantrel/decoder/tests/stream_builder.h"

namespace vantrel {
namespace {

using test::stream_builder;
using decoder_fn = bool (*)(bit_reader&, macroblock_blocks&);

// The slot list does two jobs in the round-trip test: it sets the order in which blocks are
// written to the stream, and any slot outside it must still hold its filler value after decoding.
struct member {
    const char* name;
    decoder_fn decode;
    std::vector<int> slots;  // stream order
};

const std::vector<member>& members()
{
    static const std::vector<member> m = {
        {"420", macroblock_coefficient_decoder_1, {0, 2, 1, 3, 4, 6}},
        {"422", macroblock_coefficient_decoder_2, {0, 2, 1, 3, 4, 6, 5, 7}},
        {"422 alpha", macroblock_coefficient_decoder_3, {0, 2, 1, 3, 4, 6, 5, 7, 12, 14, 13, 15}},
        {"444", macroblock_coefficient_decoder_4, {0, 2, 1, 3, 4, 6, 5, 7, 8, 10, 9, 11}},
        {"444 alpha", macroblock_coefficient_decoder_5, {0, 2, 1, 3, 4, 6, 5, 7, 8, 10, 9, 11, 12, 14, 13, 15}},
    };
    return m;
}

// Picks the code set for write_block_codes: slots 4 to 11 take the chroma codes, while 0 to 3 and
// the alpha members' 12 to 15 take the luma ones. The sets differ from the first bits, since an
// empty block is 100 0110 in luma and 00 0110 in chroma.
bool chroma_slot(int slot) { return slot >= 4 && slot < 12; }

// The first block as given, every other block of the 4:2:0 member empty.
struct first_block_case {
    const char* name;
    const char* codes;
    std::vector<std::pair<int, int>> coefficients;  // index, value
    // Length of the first block alone, from its DC code through the end-of-block code 0110.
    unsigned bits;
};

TEST(coefficient_decoders, first_blocks_of_the_worked_cases)
{
    // Fields within the codes run least significant bit first. In "escape to 63", 000001 is the
    // escape, 011111 is a run of 62 and the next twelve bits are level 1, so the level lands at
    // scan position 1 + 62 = 63; the length is 3 + 6 + 6 + 12 + 4 = 31 bits.
    const first_block_case cases[] = {
        {"empty", "100 0110", {{0, 0}, {1, no_ac_marker}}, 7},
        {"one level", "100 100 0110", {{0, 0}, {1, 1}}, 10},
        {"run 2 level 2", "100 0000111 0 0110", {{0, 0}, {16, 2}}, 15},
        {"escape to 63", "100 000001 011111 100000000001 0110", {{0, 0}, {63, 1}}, 31},
        {"20-bit dc", "111111111 11111111111 0110", {{0, 2047}, {1, no_ac_marker}}, 24},
        {"13-bit dc", "111110 0010011 100 0110", {{0, 100}, {1, 1}}, 20},
        {"pair outside the base set", "100 0000 0001 1101 0 0110", {{0, 0}, {zigzag_order[5], 4}}, 20},
    };
    for (const auto& c : cases) {
        stream_builder s;
        s.code(c.codes);
        // Taken before the five filler blocks are appended, so it measures the case's own codes.
        const unsigned first = s.bits;
        for (int i = 0; i < 3; ++i) s.code("100 0110");
        s.code("00 0110").code("00 0110");
        const auto data = s.data();
        bit_reader in(data);
        macroblock_blocks blocks;
        // A value the decoder would not leave by itself: used blocks must come back cleared around
        // their coefficients, and unused slots must keep it.
        for (auto& b : blocks) b.fill(-9);
        ASSERT_TRUE(macroblock_coefficient_decoder_1(in, blocks)) << c.name;
        EXPECT_EQ(in.bit_position, s.bits) << c.name;
        EXPECT_EQ(first, c.bits) << c.name;
        std::array<std::int16_t, 64> want{};
        for (auto [i, v] : c.coefficients) want[i] = std::int16_t(v);
        EXPECT_EQ(blocks[0], want) << c.name;
        for (int slot : {5, 7, 8, 12, 15}) EXPECT_EQ(blocks[slot][0], -9) << c.name;
    }
}

TEST(coefficient_decoders, read_back_the_block_coders_macroblocks)
{
    std::mt19937 rng(3);
    const vlc_tables& tables = codec_tables();
    for (const member& m : members())
        for (int trial = 0; trial < 40; ++trial) {
            std::vector<std::array<std::int16_t, 64>> scans;
            std::vector<std::uint8_t> out(32 * 1024);
            // Forty trials cover each starting bit from 0 to 31, so codes fall across byte and
            // word boundaries in different ways.
            const std::uint32_t start = trial % 32;
            bit_writer w(out, start);
            for (int mb = 0; mb < 3; ++mb)
                for (int slot : m.slots) {
                    std::array<std::int16_t, 64> scan{};
                    // The shift of 0 to 11 bits spreads the DC over short and long size codes;
                    // without it nearly all values would need the longest ones.
                    scan[0] = std::int16_t(std::uniform_int_distribution<int>(-2047, 2047)(rng) >> (rng() % 12));
                    // About a third of the blocks get no AC draws, which exercises the marker
                    // path.
                    const int count = rng() % 3 == 0 ? 0 : int(rng() % 20);
                    for (int i = 0; i < count; ++i)
                        scan[1 + rng() % 63] = std::int16_t(std::uniform_int_distribution<int>(-300, 300)(rng));
                    write_block_codes(w, scan.data(), chroma_slot(slot), tables);
                    scans.push_back(scan);
                }
            ASSERT_TRUE(w.ok());
            // Cut to the bytes written, so a decoder that needs more than the encoder produced
            // runs out of data.
            out.resize(w.byte_length());
            bit_reader in(out, start);
            std::size_t next = 0;
            for (int mb = 0; mb < 3; ++mb) {
                macroblock_blocks blocks;
                for (auto& b : blocks) b.fill(-9);
                ASSERT_TRUE(m.decode(in, blocks)) << m.name;
                for (int slot : m.slots) {
                    const auto& scan = scans[next++];
                    // Worked out from the finished scan and not from count, because a draw can be
                    // 0 or can overwrite an earlier position.
                    bool any_ac = false;
                    for (int k = 1; k < 64; ++k) any_ac |= scan[k] != 0;
                    EXPECT_EQ(blocks[slot][0], scan[0]);
                    for (int k = 1; k < 64; ++k) {
                        // A block without AC carries no_ac_marker at index 1, where a plain zero
                        // would otherwise be expected. The scan is in stream order, the decoded
                        // block in matrix order, hence zigzag_order on one side only.
                        const int want = (!any_ac && k == 1) ? no_ac_marker : scan[k];
                        ASSERT_EQ(blocks[slot][zigzag_order[k]], want) << m.name << " slot " << slot << " pos " << k;
                    }
                }
                for (int slot = 0; slot < 16; ++slot) {
                    if (std::find(m.slots.begin(), m.slots.end(), slot) == m.slots.end()) {
                        ASSERT_EQ(blocks[slot][0], -9) << m.name << " touched slot " << slot;
                    }
                }
            }
            // Equal values alone could hide bits read too far or left over after the last block.
            EXPECT_EQ(in.bit_position, w.bit_position) << m.name;
        }
}

TEST(coefficient_decoders, damaged_macroblocks_fail)
{
    // In the second string, level 1 takes position 1, so the escape's run of 63 counts from
    // position 2 and would reach 65, past the last index 63. The third has 9 bits, which data()
    // rounds up to two bytes, so seven zero bits follow with no end of block.
    const char* bad[] = {
        "100 100 000000000000 0110",                    // twelve zero bits
        "100 100 000001 111111 100000000001 0110",       // run 63 from position 2
        "100 100 100",                                  // the data ends inside the first block
    };
    for (const char* codes : bad) {
        stream_builder s;
        s.code(codes);
        const auto data = s.data();
        bit_reader in(data);
        macroblock_blocks blocks{};
        EXPECT_FALSE(macroblock_coefficient_decoder_1(in, blocks)) << codes;
        EXPECT_TRUE(in.error) << codes;
        EXPECT_LE(in.bit_position, data.size() * 8);
    }
}

}  // namespace
}  // namespace vantrel
