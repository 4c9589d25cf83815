/*
 * Tests the coders that per_mode_coder picks by chroma form, alpha layout and quantiser variant.
 * Each call takes a context with the matrix and the end of the records, a loaded state, a writer
 * and a record cursor that it moves. Their colour bits are compared with encode_macroblock, their
 * blocks are read back, and the store, delta, plain and repeat variants are checked for cursor
 * position, record contents and status. Calls overwrite the block slots, so samples are loaded
 * again before each one.
 */
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "codec/vantrel/bitstream/block_coder.h"
#include "codec/vantrel/bitstream/tests/block_syntax_reader.h"
#include "codec/vantrel/bitstream/zigzag.h"
#include "codec/vantrel/encoder/per_mode_coders.h"

namespace vantrel {
namespace {

struct form {
    e_chroma_form chroma;
    e_alpha_layout alpha;
    std::uint8_t fused_mode;  // the fused coder's mode with the same colour blocks
};
// Both alpha layouts share a fused mode, because that mode describes the colour blocks only; the
// alpha that follows has no counterpart in the fused stream.
const form forms[] = {
    {e_chroma_form::c420, e_alpha_layout::rows, 0},   {e_chroma_form::c420, e_alpha_layout::blocks, 0},
    {e_chroma_form::c422, e_alpha_layout::rows, 2},   {e_chroma_form::c422, e_alpha_layout::blocks, 2},
    {e_chroma_form::c444, e_alpha_layout::rows, 4},   {e_chroma_form::c444, e_alpha_layout::blocks, 4},
};

macroblock_state loaded(std::mt19937& rng, e_alpha_layout alpha) {
    macroblock_state s;
    for (auto& block : s.blocks) {
        const int base = static_cast<int>(rng() % 256);
        for (auto& v : block) v = static_cast<std::int16_t>(std::clamp(base + static_cast<int>(rng() % 41) - 20, 0, 255));
    }
    if (alpha == e_alpha_layout::rows) {
        // In the rows layout the alpha is 256 bytes laid over slots 12 and 13, two slots of 64
        // 16-bit values.
        auto* rows = reinterpret_cast<std::uint8_t*>(s.blocks[12]);
        // The first half equals the running row of 255 set below, so its differences are all zero;
        // the second half mixes 0, 60, 120 and 180 and gives the run coder something to write.
        for (int i = 0; i < 256; ++i) rows[i] = static_cast<std::uint8_t>(i < 128 ? 255 : rng() % 4 * 60);
    }
    s.alpha_row.fill(255);
    return s;
}

std::vector<std::int16_t> matrix(std::mt19937& rng) {
    std::vector<std::int16_t> m(64);
    for (auto& q : m) q = static_cast<std::int16_t>(3000 + rng() % 29000);
    // The offset is scaled by this entry in the per-mode path but not in the fused one. At 32767
    // the results agree: DC 2040 gives 1016 either way.
    m[0] = 32767;
    return m;
}

bool bits_equal(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b, std::uint32_t bits) {
    // Bits count from the lowest of each byte, as the writer places them. Whole bytes cannot be
    // compared, since the last one may already hold alpha bits in one stream.
    for (std::uint32_t i = 0; i < bits; ++i)
        if (((a[i / 8] >> (i % 8)) & 1) != ((b[i / 8] >> (i % 8)) & 1)) return false;
    return true;
}

TEST(PerModeCoders, ColourBlocksGiveTheFusedCodersBits) {
    // The two coders quantise in another order (offset before or after the
    // multiply); with the DC entry that the frame layer sets they must agree.
    std::mt19937 rng(31);
    for (const form& f : forms) {
        const auto m = matrix(rng);
        const macroblock_state picture = loaded(rng, f.alpha);
        // Nonzero starting predictors show that both coders take them from the state and do not
        // begin at zero.
        const std::array<std::int16_t, 4> predictors = {-300, 12, -7, 0};

        std::vector<std::uint8_t> ours(16384, 0), fused(16384, 0);
        bit_writer w(ours, 3), wf(fused, 3);
        mb_coder_context context{m.data()};
        macroblock_state s = picture;
        s.dc_predictor = predictors;
        // The plain variant accepts a null cursor and must leave it null, as checked after the
        // call.
        std::int16_t* no_reference = nullptr;
        per_mode_coder(f.chroma, f.alpha, e_quantiser_variant::plain)(context, s, w, no_reference);
        EXPECT_EQ(context.status, 0);
        EXPECT_EQ(no_reference, nullptr);

        macroblock_state g = picture;
        g.mode = f.fused_mode;
        g.dc_predictor = predictors;
        std::copy(m.begin(), m.end(), g.quant_matrix);
        g.writer = &wf;
        encode_macroblock(g);
        // The per-mode coder goes on to write alpha after the colour blocks, so its stream is
        // strictly longer and only the shared prefix can match.
        ASSERT_GT(w.bit_position, wf.bit_position);
        EXPECT_TRUE(bits_equal(ours, fused, wf.bit_position));
        // Only three predictors are compared: in the blocks layout the per-mode coder also codes
        // alpha blocks, which these fused modes do not have.
        EXPECT_EQ(s.dc_predictor[0], g.dc_predictor[0]);
        EXPECT_EQ(s.dc_predictor[1], g.dc_predictor[1]);
        EXPECT_EQ(s.dc_predictor[2], g.dc_predictor[2]);
    }
}

TEST(PerModeCoders, EveryFormReadsBackBlockByBlock) {
    std::mt19937 rng(37);
    for (const form& f : forms) {
        const auto m = matrix(rng);
        macroblock_state s = loaded(rng, f.alpha);
        // Kept for its alpha rows, which the running row is compared with after coding.
        const macroblock_state input = s;
        std::vector<std::uint8_t> out(16384, 0);
        bit_writer w(out, 6);
        mb_coder_context context{m.data()};
        std::int16_t* no_reference = nullptr;
        per_mode_coder(f.chroma, f.alpha, e_quantiser_variant::plain)(context, s, w, no_reference);

        // The colour blocks are those of the fused coder's mode, then the alpha
        // blocks in luma syntax, or the two run-coded halves.
        const auto colour = macroblock_blocks(f.fused_mode);
        std::vector<macroblock_block> blocks(colour.begin(), colour.end());
        // Mode 9 codes all sixteen blocks, and its last four entries are the alpha ones, already
        // in coding order.
        if (f.alpha == e_alpha_layout::blocks)
            for (int i = 12; i < 16; ++i) blocks.push_back(macroblock_blocks(9)[i]);
        ASSERT_EQ(static_cast<int>(blocks.size()), per_mode_block_count(f.chroma, f.alpha));
        bit_reader r(std::span<const std::uint8_t>(out.data(), w.byte_length()), 6);
        std::array<int, 4> predictors{};
        for (const macroblock_block& b : blocks) {
            const auto read = testing::read_block(r, uses_chroma_dc(b.kind));
            ASSERT_TRUE(read.has_value());
            std::int16_t scan[64];
            // The reader returns scan order while these coders leave natural order in the slots,
            // so the values are reordered before comparing. The fused coder's slots need no such
            // step.
            zigzag_block(scan, s.blocks[b.slot]);  // the record keeps natural order
            int& p = predictors[static_cast<int>(b.kind)];
            EXPECT_EQ(p - (*read)[0], scan[0]);
            p = scan[0];
            for (int i = 1; i < 64; ++i) ASSERT_EQ((*read)[i], scan[i]);
        }
        if (f.alpha == e_alpha_layout::rows) {
            // The two halves close with the end code; what lies between is the
            // alpha run coder's (tested on its own).
            EXPECT_GE(w.bit_position - r.bit_position, 6u);
            // After coding, the running row must be row 15 of the input, ready for the macroblock
            // that follows.
            EXPECT_TRUE(std::equal(s.alpha_row.begin(), s.alpha_row.end(),
                                   reinterpret_cast<const std::uint8_t*>(input.blocks[12]) + 15 * 16));
        } else {
            EXPECT_EQ(r.bit_position, w.bit_position);
        }
    }
}

TEST(PerModeCoders, VariantsMoveTheCursorAndDeltaOfTheSamePictureIsZero) {
    std::mt19937 rng(41);
    for (const form& f : forms) {
        const auto m = matrix(rng);
        const int count = per_mode_block_count(f.chroma, f.alpha);
        std::vector<std::int16_t> records(64 * count, 0);
        const macroblock_state picture = loaded(rng, f.alpha);
        // The second member is the end of the record buffer; the coder measures the room left from
        // the cursor to it.
        mb_coder_context context{m.data(), records.data() + records.size()};

        std::vector<std::uint8_t> out(16384, 0);
        bit_writer w(out);
        macroblock_state s = picture;
        std::int16_t* cursor = records.data();
        per_mode_coder(f.chroma, f.alpha, e_quantiser_variant::store)(context, s, w, cursor);
        EXPECT_EQ(cursor, records.data() + records.size());

        s = picture;
        cursor = records.data();
        // The records hold this very picture from the store pass, so each difference is zero and
        // the new values written back equal the old ones.
        per_mode_coder(f.chroma, f.alpha, e_quantiser_variant::delta)(context, s, w, cursor);
        EXPECT_EQ(cursor, records.data() + records.size());
        EXPECT_EQ(context.status, 0);
        // These six slots are the ones that all the forms code; the further chroma and alpha slots
        // depend on the form.
        for (int slot : {0, 1, 2, 3, 4, 6})
            for (int i = 0; i < 64; ++i) ASSERT_EQ(s.blocks[slot][i], 0) << slot;

        s = picture;
        cursor = records.data();
        per_mode_coder(f.chroma, f.alpha, e_quantiser_variant::plain)(context, s, w, cursor);
        // Plain moves a cursor that is not null as well, one record a block, so a caller can
        // change variant between macroblocks without losing its place.
        EXPECT_EQ(cursor, records.data() + records.size());

        // One record short: coded as plain, records and cursor left alone.
        const std::vector<std::int16_t> kept = records;
        // The end is pulled back by one record of 64 values. Room is judged for the whole
        // macroblock, so not even the blocks that would fit are stored.
        mb_coder_context short_context{m.data(), records.data() + records.size() - 64};
        s = picture;
        cursor = records.data();
        per_mode_coder(f.chroma, f.alpha, e_quantiser_variant::store)(short_context, s, w, cursor);
        EXPECT_EQ(short_context.status, e_status_reference);
        EXPECT_EQ(cursor, records.data());
        EXPECT_EQ(records, kept);
    }
}

TEST(PerModeCoders, RepeatCodesTheRecordsAndKeepsTheRunCodedAlpha) {
    std::mt19937 rng(53);
    for (const form& f : forms) {
        const auto m = matrix(rng);
        const int count = per_mode_block_count(f.chroma, f.alpha);
        std::vector<std::int16_t> records(2 * 64 * count, 0);
        mb_coder_context context{m.data(), records.data() + records.size()};
        std::vector<std::uint8_t> stored(16384, 0), repeated(16384, 0);
        bit_writer ws(stored), wr(repeated);
        std::vector<macroblock_state> pictures = {loaded(rng, f.alpha), loaded(rng, f.alpha)};

        macroblock_state s;
        s.alpha_row.fill(255);
        std::int16_t* cursor = records.data();
        for (const macroblock_state& p : pictures) {
            // Copies the 16 * 64 = 1024 block values only. Assigning the whole state would reset
            // the DC predictors and the alpha row that must carry on from the first macroblock.
            std::copy(&p.blocks[0][0], &p.blocks[0][0] + 1024, &s.blocks[0][0]);
            per_mode_coder(f.chroma, f.alpha, e_quantiser_variant::store)(context, s, ws, cursor);
        }

        // Only the alpha rows are loaded again; colour slots hold rubbish.
        macroblock_state r;
        r.alpha_row.fill(255);
        cursor = records.data();
        const std::vector<std::int16_t> kept = records;
        for (const macroblock_state& p : pictures) {
            for (auto& block : r.blocks)
                for (auto& v : block) v = static_cast<std::int16_t>(rng());
            // Run-coded alpha has no records, so its 128 values (256 bytes) must be supplied
            // again. In the blocks layout the alpha comes from the records and its slots stay
            // rubbish.
            if (f.alpha == e_alpha_layout::rows) std::copy(p.blocks[12], p.blocks[12] + 128, r.blocks[12]);
            per_mode_coder(f.chroma, f.alpha, e_quantiser_variant::repeat)(context, r, wr, cursor);
        }
        EXPECT_EQ(context.status, 0);
        EXPECT_EQ(cursor, records.data() + records.size());
        EXPECT_EQ(records, kept);
        EXPECT_EQ(ws.bit_position, wr.bit_position);
        EXPECT_EQ(stored, repeated);

        // Without records the repeat variant codes nothing.
        mb_coder_context none{m.data(), records.data()};
        const std::uint32_t before = wr.bit_position;
        cursor = records.data();
        per_mode_coder(f.chroma, f.alpha, e_quantiser_variant::repeat)(none, r, wr, cursor);
        EXPECT_EQ(none.status, e_status_reference);
        EXPECT_EQ(wr.bit_position, before);
    }
}

}  // namespace
}  // namespace vantrel
