/*
 * Drives encode_macroblock through a macroblock_state and checks the bits, the coefficients left
 * in the block slots and the reference records. Samples go into the slots, the call overwrites the
 * coded ones with what it wrote, and a syntax reader decodes the stream for comparison. The
 * writer, the DC predictors and the record cursor live on in the state from one macroblock to the
 * next, so tests that compare two passes start each from a new or copied state. Limits are covered
 * as well: clamped differences, short record buffers and a full output.
 */
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "codec/vantrel/bitstream/block_coder.h"
#include "codec/vantrel/bitstream/tests/block_syntax_reader.h"
#include "codec/vantrel/encoder/macroblock_coder.h"

namespace vantrel {
namespace {

macroblock_state fresh_state(std::uint8_t mode, std::mt19937& rng) {
    macroblock_state s;
    s.mode = mode;
    for (auto& q : s.quant_matrix) q = static_cast<std::int16_t>(4000 + rng() % 28000);
    // With this entry the rounding multiply gives DC values of the size used here back unchanged,
    // so a flat block of 255 ends at exactly 2040 - 1024 = 1016. The delta test relies on such
    // exact values.
    s.quant_matrix[0] = 32767;
    return s;
}

void fill_samples(macroblock_state& s, std::mt19937& rng) {
    for (auto& block : s.blocks) {
        // Each block gets its own base level with noise of up to 30 either way, so neighbouring
        // blocks give DC steps and there are AC values to code.
        const int base = static_cast<int>(rng() % 256);
        for (auto& v : block) v = static_cast<std::int16_t>(std::clamp(base + static_cast<int>(rng() % 61) - 30, 0, 255));
    }
}

// Reads back one macroblock and checks every block against the values the
// coder left in its slot (the DC there is the DC itself, not its difference).
void expect_reads_back(bit_reader& r, const macroblock_state& s, std::array<int, 4>& predictors) {
    for (const macroblock_block& b : macroblock_blocks(s.mode)) {
        const auto read = testing::read_block(r, uses_chroma_dc(b.kind));
        ASSERT_TRUE(read.has_value()) << "slot " << int(b.slot);
        int& p = predictors[static_cast<int>(b.kind)];
        // The stream carries predictor minus DC, so the DC comes back as p minus the value read.
        // With p = 100 and a DC of 130 the stream holds -30.
        EXPECT_EQ(p - (*read)[0], s.blocks[b.slot][0]) << "slot " << int(b.slot);
        p = s.blocks[b.slot][0];
        // Indices match one to one here: after coding, the slot holds its values in the order in
        // which the reader returns them.
        for (int i = 1; i < 64; ++i) ASSERT_EQ((*read)[i], s.blocks[b.slot][i]) << "slot " << int(b.slot) << " at " << i;
    }
}

TEST(MacroblockCoder, BlockSetsByMode) {
    // Slots are listed in coding order, which is not ascending: luma goes 0, 2, 1, 3. Modes 15 and
    // 255 stand for values outside the usual range and get the full sixteen blocks.
    const struct {
        std::vector<std::uint8_t> modes;
        std::vector<int> slots;
    } cases[] = {
        {{0, 1}, {0, 2, 1, 3, 4, 6}},
        {{2, 3}, {0, 2, 1, 3, 4, 6, 5, 7}},
        {{4, 5}, {0, 2, 1, 3, 4, 6, 5, 7, 8, 10, 9, 11}},
        {{7}, {0, 2, 1, 3, 4, 6, 5, 7, 12, 14, 13, 15}},
        {{6, 8, 9, 10, 15, 255}, {0, 2, 1, 3, 4, 6, 5, 7, 8, 10, 9, 11, 12, 14, 13, 15}},
    };
    for (const auto& c : cases)
        for (std::uint8_t mode : c.modes) {
            std::vector<int> slots;
            for (const macroblock_block& b : macroblock_blocks(mode)) {
                slots.push_back(b.slot);
                // From slot 4 to 11 the chroma slots alternate in pairs: slot 9 gives (9 - 4) / 2
                // = 2, even, so cb; slot 10 gives 3, odd, so cr.
                const e_block_kind expected = b.slot < 4 ? e_block_kind::luma
                                              : b.slot >= 12 ? e_block_kind::alpha
                                              : ((b.slot - 4) / 2) % 2 == 0 ? e_block_kind::cb
                                                                            : e_block_kind::cr;
                EXPECT_EQ(b.kind, expected) << int(mode) << " slot " << int(b.slot);
            }
            EXPECT_EQ(slots, c.slots) << int(mode);
        }
}

TEST(MacroblockCoder, EveryModeReadsBackAcrossMacroblocksAndLeavesUncodedSlots) {
    std::mt19937 rng(5);
    for (std::uint8_t mode : {0, 2, 4, 7, 9}) {
        macroblock_state s = fresh_state(mode, rng);
        std::vector<std::uint8_t> out(8192, 0);
        // Starting at bit 3 makes the codes straddle bytes differently from an aligned start; the
        // reader below must be given the same offset.
        bit_writer w(out, 3);
        s.writer = &w;
        std::vector<macroblock_state> coded;
        for (int mb = 0; mb < 3; ++mb) {
            fill_samples(s, rng);
            // Copied after the fill and before the call, since coding overwrites the slots;
            // uncoded ones must still equal this copy.
            const macroblock_state before = s;
            encode_macroblock(s);
            EXPECT_EQ(s.coder_status, 0);
            for (int slot = 0; slot < 16; ++slot) {
                bool coded_slot = false;
                for (const macroblock_block& b : macroblock_blocks(mode)) coded_slot |= b.slot == slot;
                if (!coded_slot) {
                    EXPECT_TRUE(std::equal(s.blocks[slot], s.blocks[slot] + 64, before.blocks[slot])) << slot;
                }
            }
            // The whole state is kept because the next fill replaces the coefficients that the
            // read back is compared with.
            coded.push_back(s);
        }
        bit_reader r(std::span<const std::uint8_t>(out.data(), w.byte_length()), 3);
        // Zero at the start of the stream and carried through all three macroblocks, in step with
        // the coder's own predictors.
        std::array<int, 4> predictors{};
        for (const macroblock_state& c : coded) expect_reads_back(r, c, predictors);
        EXPECT_EQ(r.bit_position, w.bit_position) << int(mode);
    }
}

TEST(MacroblockCoder, RunCodedAlphaModesCodeAsTheirPlainModesAndReadNoAlphaSlots) {
    std::mt19937 rng(9);
    for (auto [with_alpha, without] : {std::pair<std::uint8_t, std::uint8_t>{1, 0}, {3, 2}, {5, 4}}) {
        macroblock_state a = fresh_state(with_alpha, rng);
        fill_samples(a, rng);
        // Full-range noise in the alpha slots: if the odd mode coded any of them, its stream would
        // grow longer than that of the plain mode.
        for (int slot = 12; slot < 16; ++slot)
            for (auto& v : a.blocks[slot]) v = static_cast<std::int16_t>(rng());
        macroblock_state b = a;
        b.mode = without;
        std::vector<std::uint8_t> out_a(4096, 0), out_b(4096, 0);
        bit_writer wa(out_a), wb(out_b);
        a.writer = &wa;
        b.writer = &wb;
        encode_macroblock(a);
        encode_macroblock(b);
        EXPECT_EQ(wa.bit_position, wb.bit_position);
        EXPECT_EQ(out_a, out_b);
    }
}

TEST(MacroblockCoder, StoreThenRepeatGivesTheSameBitsWithoutSamples) {
    std::mt19937 rng(13);
    for (std::uint8_t mode : {0, 2, 7, 9}) {
        const std::size_t blocks = macroblock_blocks(mode).size();
        // Room for two macroblocks, one record of 64 values for each coded block. Mode 0 has six
        // blocks, so 2 * 64 * 6 = 768 values.
        std::vector<std::int16_t> records(2 * 64 * blocks, 0);
        macroblock_state s = fresh_state(mode, rng);
        std::vector<std::uint8_t> stored(8192, 0), repeated(8192, 0);
        bit_writer ws(stored), wr(repeated);
        s.writer = &ws;
        s.keep_reference = 1;
        s.coef_ref = records.data();
        s.coef_ref_end = records.data() + records.size();
        for (int mb = 0; mb < 2; ++mb) {
            fill_samples(s, rng);
            encode_macroblock(s);
        }
        // The coder moves coef_ref itself, so after both macroblocks it stands exactly at the end;
        // the second pass has to set it back to the start.
        EXPECT_EQ(s.coef_ref, records.data() + records.size());

        // This state draws a different matrix, and its slots are refilled with noise below. Equal
        // bits therefore show that the repeat pass depends on neither, only on the records.
        macroblock_state again = fresh_state(mode, rng);
        again.writer = &wr;
        again.keep_reference = 1;
        again.repeat_reference = 1;
        again.coef_ref = records.data();
        again.coef_ref_end = records.data() + records.size();
        const std::vector<std::int16_t> kept = records;
        for (int mb = 0; mb < 2; ++mb) {
            for (auto& block : again.blocks)
                for (auto& v : block) v = static_cast<std::int16_t>(rng());
            encode_macroblock(again);
        }
        EXPECT_EQ(again.coder_status, 0);
        EXPECT_EQ(ws.bit_position, wr.bit_position) << int(mode);
        EXPECT_EQ(stored, repeated) << int(mode);
        EXPECT_EQ(records, kept);  // repeat writes no record
    }
}

TEST(MacroblockCoder, DeltaCodesDifferencesAndReportsWhatTheSyntaxCannotCarry) {
    std::mt19937 rng(17);
    macroblock_state s = fresh_state(2, rng);
    std::vector<std::int16_t> records(8 * 64, 0);
    std::vector<std::uint8_t> out(8192, 0);
    bit_writer w(out);
    s.writer = &w;
    s.keep_reference = 1;
    s.coef_ref = records.data();
    s.coef_ref_end = records.data() + records.size();
    fill_samples(s, rng);
    // Taken before coding, while the slots still hold samples and coef_ref points at the first
    // record. Both delta passes start from it.
    const macroblock_state picture = s;
    encode_macroblock(s);
    const std::vector<std::int16_t> first = records;

    // The same picture again against its records: nothing but zeros.
    macroblock_state d = picture;
    d.code_difference = 1;
    d.coef_ref = records.data();
    encode_macroblock(d);
    EXPECT_EQ(d.coder_status, 0);
    EXPECT_EQ(records, first);
    for (const macroblock_block& b : macroblock_blocks(2))
        for (int i = 0; i < 64; ++i) ASSERT_EQ(d.blocks[b.slot][i], 0);

    // A black block after a white one, both turned over: DC differences of
    // +2040 and -2040 make a predictor step of 4080, and a planted record
    // value makes an AC difference past -2048.
    macroblock_state e = picture;
    e.code_difference = 1;
    e.coef_ref = records.data();
    e.dc_predictor = {};
    for (auto& v : e.blocks[0]) v = 255;
    for (auto& v : e.blocks[2]) v = 0;
    records[0] = -1024;       // block 0 was black
    // Records follow coding order, not slot order: slot 2 is coded second, so its record starts at
    // 64, and slot 1's at 128.
    records[64] = 1016;       // block 2 was white
    records[64 * 2 + 1] = 2100;
    // A flat block has no AC, so against the planted 2100 the difference is 0 - 2100 = -2100.
    for (auto& v : e.blocks[1]) v = 128;
    std::vector<std::uint8_t> out2(8192, 0);
    bit_writer w2(out2);
    e.writer = &w2;
    encode_macroblock(e);
    // Status values are bits that can be set together, hence the masks.
    EXPECT_EQ(e.coder_status & e_status_dc_clamped, e_status_dc_clamped);
    EXPECT_EQ(e.coder_status & e_status_ac_clamped, e_status_ac_clamped);
    // The new coefficients are still what the records keep, for the repeat pass.
    EXPECT_EQ(records[0], 1016);
    EXPECT_EQ(records[64], -1024);
    EXPECT_EQ(records[128 + 1], 0);
}

TEST(MacroblockCoder, ReferenceFlagsWithoutRecords) {
    std::mt19937 rng(19);
    macroblock_state s = fresh_state(0, rng);
    fill_samples(s, rng);
    macroblock_state plain = s;
    std::vector<std::uint8_t> a(4096, 0), b(4096, 0), c(4096, 0);
    bit_writer wa(a), wb(b), wc(c);
    plain.writer = &wa;
    encode_macroblock(plain);

    // keep_reference without a buffer: plain mode, nothing stored.
    macroblock_state no_buffer = s;
    no_buffer.keep_reference = 1;
    no_buffer.writer = &wb;
    // The flag alone does not choose the mode; without a buffer pointer it falls back to plain.
    EXPECT_EQ(reference_mode(no_buffer), e_reference_mode::plain);
    encode_macroblock(no_buffer);
    EXPECT_EQ(no_buffer.coef_ref, nullptr);
    EXPECT_EQ(a, b);

    // A buffer one record short: coded without it, reported, nothing touched.
    std::vector<std::int16_t> records(5 * 64, 3);
    macroblock_state short_buffer = s;
    short_buffer.keep_reference = 1;
    short_buffer.coef_ref = records.data();
    short_buffer.coef_ref_end = records.data() + records.size();
    short_buffer.writer = &wc;
    encode_macroblock(short_buffer);
    EXPECT_EQ(short_buffer.coder_status, e_status_reference);
    EXPECT_EQ(short_buffer.coef_ref, records.data());
    EXPECT_EQ(a, c);
    EXPECT_EQ(records, std::vector<std::int16_t>(5 * 64, 3));
}

TEST(MacroblockCoder, StartsInsideAByteAndStopsAtTheEndOfItsRoom) {
    std::mt19937 rng(23);
    macroblock_state s = fresh_state(9, rng);
    fill_samples(s, rng);
    // Set bits in front of the start position would reveal a writer that clears the whole first
    // byte; the low five must survive.
    std::vector<std::uint8_t> out(4096, 0xFF);
    bit_writer w(out, 5);
    s.writer = &w;
    encode_macroblock(s);
    EXPECT_EQ(out[0] & 0x1F, 0x1F);

    // 20 bytes cannot hold 16 blocks: the status says so and the guard stays.
    macroblock_state t = fresh_state(9, rng);
    fill_samples(t, rng);
    std::vector<std::uint8_t> small(64, 0xEE);
    // The writer's span ends at byte 20 of a 64-byte buffer, so a write past its room lands in the
    // 0xEE guard and not outside the vector. The 160 bits leave ten for each of the sixteen
    // blocks.
    bit_writer tight(std::span<std::uint8_t>(small.data(), 20));
    t.writer = &tight;
    encode_macroblock(t);
    EXPECT_TRUE(t.coder_status & e_status_overflow);
    EXPECT_TRUE(tight.overflow);
    for (std::size_t i = 20; i < small.size(); ++i) EXPECT_EQ(small[i], 0xEE);
}

}  // namespace
}  // namespace vantrel
