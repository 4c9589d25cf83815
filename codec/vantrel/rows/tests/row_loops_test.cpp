/*
 * Runs the macroblock row loops directly on byte buffers and compares the kernel calls they make,
 * in order, with an expected list. A row_call prepares a context with recording kernels, run picks
 * the loop for a mode, and the kernels log into the shared list behind calls(). Building a
 * row_call clears that list, so it has to be read before the next one is built. Plain rows take
 * their expected blocks from the encoder's own coefficients, while skip-syntax rows are written
 * code by code with the expected values spelled out. The final bit position and the failure flag
 * are checked beside the calls.
 */
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

#include "codec/vantrel/bitstream/bit_writer.h"
#include "codec/vantrel/bitstream/block_coder.h"
#include "codec/vantrel/rows/row_loops.h"
#include "codec/vantrel/rows/tests/encoder_rows.h"
#include "codec/vantrel/rows/tests/recording_kernels.h"
#include "codec/vantrel/rows/tests/skip_writer.h"

namespace vantrel {
namespace {

using testing::calls;
using testing::recorded;
using testing::skip_writer;

using loop = void (*)(row_context&);

// Modes 0 to 5 and 7 have their own cases. The default serves mode 9, the one other value used
// here, and would also take any unknown mode.
loop loop_of(std::uint8_t mode)
{
    switch (mode) {
    case 0: return row_loops::macroblock_row<family_420, testing::recording_codes>;
    case 1: return row_loops::macroblock_row<family_420_runs, testing::recording_codes>;
    case 2: return row_loops::macroblock_row<family_422, testing::recording_codes>;
    case 3: return row_loops::macroblock_row<family_422_runs, testing::recording_codes>;
    case 4: return row_loops::macroblock_row<family_444, testing::recording_codes>;
    case 5: return row_loops::macroblock_row<family_444_runs, testing::recording_codes>;
    case 7: return row_loops::macroblock_row<family_422_blocks, testing::recording_codes>;
    default: return row_loops::macroblock_row<family_444_blocks, testing::recording_codes>;
    }
}

// One call of a row loop over `bytes`, with the entry's resets done and the
// recording kernels installed.
struct row_call {
    // Must stay declared before row, which is built from it: members are initialized in
    // declaration order.
    kernel_context k{};
    row_context row{k};

    row_call(const std::vector<std::uint8_t>& bytes, std::uint32_t size, int width, bool skip)
    {
        k.mb_width_left = static_cast<std::int16_t>(width);
        k.mb_rows = 16;
        k.mb_skip_syntax = skip ? 1 : 0;
        // With predictors of 1024, a first block that is flat or has difference 0 comes out with
        // DC 1024, the value the expected lists rely on.
        k.dc_predictors.fill(1024);
        // The running alpha row starts at 255 in every column, as it does for the encoder in
        // encode_row. Run-coded alpha is relative to this row, so the two starts have to agree.
        k.alpha_row.fill(255);
        row.bits.load(bytes.data(), size, 0);
        row.kernels = testing::recording_kernels();
        // The list outlives each row_call, so calls left by an earlier row would be counted as
        // this one's.
        calls().clear();
    }
    void run(std::uint8_t mode) { loop_of(mode)(row); }
};

recorded block_call(const char* what, int position, const std::int16_t* natural, int dc_offset)
{
    recorded c{what, position};
    std::copy(natural, natural + 64, c.data.begin());
    // A coded DC of -24 with an offset of 1024 is expected as 1000.
    c.data[0] = static_cast<std::int16_t>(c.data[0] + dc_offset);
    // A fill carries a DC value alone, so the other 63 entries are cleared before comparing.
    if (std::string(what) == "fill") std::fill(c.data.begin() + 1, c.data.begin() + 64, std::int16_t{0});
    return c;
}

// Index 0 is the DC and does not count: a block with nothing but a DC is expected as a fill, not
// as a transform.
bool has_ac(const std::int16_t* natural) { return std::any_of(natural + 1, natural + 64, [](std::int16_t v) { return v != 0; }); }

// ---------------------------------------------------------------------------
// Plain rows written by the encoder's macroblock coders come back block for
// block, in stream order, with the alpha, the writers and the end position.

struct coded_row {
    std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(1 << 16, 0);
    std::uint32_t bits = 0;
    std::vector<std::uint32_t> mb_ends;  // bit position after each macroblock
    std::vector<recorded> expected;
};

coded_row encode_row(std::uint8_t mode, int width, std::mt19937& rng)
{
    coded_row out;
    bit_writer w(out.bytes);
    std::vector<std::int16_t> matrix(64);
    // Random divisors from 3000 to 31999, which still fit 16 signed bits.
    for (auto& q : matrix) q = static_cast<std::int16_t>(3000 + rng() % 29000);
    matrix[0] = 32767;
    const row_family& f = *row_family_of(mode);
    macroblock_state s;
    s.alpha_row.fill(255);
    mb_coder_context context{matrix.data()};
    // Width 40 gives left = 40, 24, 8: two whole macroblocks and a right-edge one. A width of 0 or
    // less writes no bits and expects no calls.
    for (int left = width; left > 0; left -= 16) {
        for (auto& block : s.blocks) {
            // The base is 64 to 191 and each sample strays by at most 20, so samples stay between
            // 44 and 211, within 8 bits.
            const int base = 64 + static_cast<int>(rng() % 128);
            for (auto& v : block) v = static_cast<std::int16_t>(base + int(rng() % 41) - 20);
        }
        std::array<std::uint8_t, 256> alpha{};
        // The first five columns of each line are 255 and the rest are 0, 60, 120 or 180, so the
        // alpha holds both repeats and changes.
        for (int i = 0; i < 256; ++i) alpha[i] = static_cast<std::uint8_t>(i % 16 < 5 ? 255 : rng() % 4 * 60);
        // The 256 alpha bytes fill slots 12 and 13, two blocks of 64 16-bit values. This has to
        // follow the random fill above, which would overwrite them.
        if (f.alpha == e_row_alpha::runs) std::memcpy(s.blocks[12], alpha.data(), alpha.size());
        // The coder works in place: from here on s.blocks holds coefficients, which is what
        // natural_of reads.
        testing::encode_plain_macroblock(mode, s, w, context, matrix.data());
        // The fused coder leaves its blocks in scan order, the per-mode
        // coders in natural order; the decoder's DC carries the 1024 the
        // encoder takes off.
        auto natural_of = [&](int slot) {
            std::array<std::int16_t, 64> n{};
            if (f.alpha == e_row_alpha::none)
                for (int i = 0; i < 64; ++i) n[zigzag_order[i]] = s.blocks[slot][i];
            else
                std::copy(s.blocks[slot], s.blocks[slot] + 64, n.begin());
            return n;
        };
        auto expect_block = [&](const row_block& b) {
            // The choice between idct and fill is made on the coefficients left after
            // quantization, since those are what the stream carries.
            const auto n = natural_of(b.position);
            out.expected.push_back(block_call(has_ac(n.data()) ? "idct" : "fill", b.position, n.data(), 1024));
        };
        for (unsigned i = 0; i < f.colour_count; ++i) expect_block(f.colour[i]);
        if (f.alpha == e_row_alpha::runs) {
            // Run-coded alpha arrives as two calls of 128 samples, eight lines of 16 each, after
            // the colour blocks.
            for (int half = 0; half < 2; ++half) {
                recorded c{"half"};
                for (int i = 0; i < 128; ++i) c.data[i] = alpha[128 * half + i];
                out.expected.push_back(c);
            }
        } else if (f.alpha == e_row_alpha::blocks) {
            for (const row_block& b : alpha_block_order) expect_block(b);
        }
        // Exactly 16 pixels left still makes a whole macroblock; 15 or fewer go to the edge
        // writers.
        if (left >= 16) {
            out.expected.push_back({"mb"});
            out.expected.push_back({"alpha"});
        } else {
            out.expected.push_back({"mb_edge"});
            out.expected.push_back({"alpha_edge"});
        }
        out.mb_ends.push_back(w.bit_position);
    }
    EXPECT_TRUE(w.ok());
    EXPECT_EQ(context.status, 0);
    EXPECT_EQ(s.coder_status, 0);
    out.bits = w.bit_position;
    return out;
}

class PlainRows : public ::testing::TestWithParam<std::uint8_t> {};

TEST_P(PlainRows, EncoderRowsComeBackBlockForBlockAndEndOnTheirLastCode)
{
    // The seed depends on the mode alone, so a failure can be repeated. The generator then runs on
    // through the widths, giving each row different content.
    std::mt19937 rng(GetParam() * 7 + 1);
    // One whole macroblock, two and an edge of 8, edges alone of 5 and 1, and two widths that hold
    // no macroblock.
    for (const int width : {16, 40, 5, 1, 0, -3}) {
        const coded_row coded = encode_row(GetParam(), width, rng);
        // The loop is given the whole buffer, zero padding included, so it has to stop by the
        // width and not because the data runs out.
        row_call call(coded.bytes, static_cast<std::uint32_t>(coded.bytes.size()), width, false);
        call.run(GetParam());
        EXPECT_FALSE(call.row.failed()) << "width " << width;
        EXPECT_EQ(call.row.bits.position(), coded.bits) << "width " << width;
        // Stops the test on a count mismatch, because the loop below indexes both lists together.
        ASSERT_EQ(calls().size(), coded.expected.size()) << "width " << width;
        for (std::size_t i = 0; i < calls().size(); ++i)
            EXPECT_EQ(calls()[i], coded.expected[i]) << "width " << width << " call " << i << " " << calls()[i].what;
    }
}

TEST_P(PlainRows, RowWhoseDataEndsInsideAMacroblockFailsWithoutWritingIt)
{
    std::mt19937 rng(GetParam() + 50);
    const coded_row coded = encode_row(GetParam(), 48, rng);
    // The data stops a few bytes into the second macroblock.
    const std::uint32_t size = coded.mb_ends[0] / 8 + 2;
    // The cut lies 9 to 16 bits past the first macroblock: an end at bit 1000 gives 127 bytes, or
    // 1016 bits. The check makes sure that the second macroblock needs more than that.
    ASSERT_LT(size * 8, coded.mb_ends[1]);
    row_call call(coded.bytes, size, 48, false);
    call.run(GetParam());
    EXPECT_TRUE(call.row.failed());
    // Blocks of the second macroblock may already have reached the block kernels; what counts is
    // that its pixels and alpha were not written.
    EXPECT_EQ(std::count(calls().begin(), calls().end(), recorded{"mb"}), 1);
    EXPECT_EQ(std::count(calls().begin(), calls().end(), recorded{"alpha"}), 1);
}

INSTANTIATE_TEST_SUITE_P(EveryMode, PlainRows, ::testing::Values(0, 1, 2, 3, 4, 5, 7, 9));

// ---------------------------------------------------------------------------
// Skip-syntax rows, written here code by code.

recorded fill(int position, int dc)
{
    recorded c{"fill", position};
    c.data[0] = static_cast<std::int16_t>(dc);
    return c;
}

std::vector<recorded> run_skip(std::uint8_t mode, const skip_writer& s, int width, row_call*& out)
{
    // Static so that the row_call behind out survives the return. The next run_skip replaces it,
    // which leaves an earlier pointer dangling.
    static std::unique_ptr<row_call> call;
    call = std::make_unique<row_call>(s.bytes, s.size(), width, true);
    call->run(mode);
    out = call.get();
    return calls();
}

TEST(SkipRows, FlatRunsEndTheRowOnTheirLastCode)
{
    struct row_case {
        int width;
        unsigned run;
        std::vector<recorded> expected;
        // The bit position the row must end on, which shows that no code was left unread or read
        // twice.
        std::uint32_t bits;
    };
    const row_case cases[] = {
        {640, 40, {{"flat", 31}, {"flat", 9}}, 12},  // 00000 0001010
        {496, 31, {{"flat", 31}}, 6},                // 00000 1: the count after the escape is still read
        {48, 3, {{"flat", 3}}, 5},
        {5, 1, {{"flat", 1}}, 3},                    // one flat right-edge macroblock
    };
    for (const row_case& c : cases) {
        skip_writer s;
        // A run of 40 is the escape for 31 and then 9, written as three zeros, a one and 9 - 7 = 2
        // in three bits: 5 + 7 = 12 bits.
        s.run(c.run);
        row_call* call;
        EXPECT_EQ(run_skip(0, s, c.width, call), c.expected) << c.width;
        EXPECT_FALSE(call->row.failed());
        EXPECT_EQ(call->row.bits.position(), c.bits) << c.width;
    }
}

TEST(SkipRows, BlockPrefixesAndPredictors)
{
    // Y: flat, DC only (difference 16), flat, full with difference -8 and no
    // AC; Cb and Cr flat; then a run of 2 and a macroblock in full whose one
    // luma block has an AC coefficient, as the 5-pixel right-edge one.
    skip_writer s;
    // A run of 0 means that the next macroblock is coded; the digit 0 after it selects a prefix
    // for each block, where 1 would mean all blocks in full.
    s.run(0).digits("0");
    // The luma DC goes 1024, 1024 - 16 = 1008, 1008 again for the flat block, then 1008 + 8 =
    // 1016. The blocks come in the order 0, 2, 1, 3.
    s.digits("10").digits("11").dc(false, 16).digits("10").digits("0").block(false, -8);
    s.digits("10 10");
    s.run(2).digits("1");
    // The flat run leaves the predictors alone, so luma goes on from 1016. The chroma differences
    // 4 and -4 give 1020 and 1028.
    s.block(false, 0, {{1, 3}}).block(false, 0).block(false, 0).block(false, 0).block(true, 4).block(true, -4);
    row_call* call;
    // 53 pixels are one coded macroblock, two flat ones and a right edge of 5.
    const auto got = run_skip(0, s, 53, call);
    recorded with_ac{"idct", 0};
    with_ac.data[0] = 1016;
    with_ac.data[zigzag_order[1]] = 3;
    const std::vector<recorded> expected = {
        fill(0, 1024), fill(2, 1008), fill(1, 1008), fill(3, 1016), fill(4, 1024), fill(6, 1024), {"mb"}, {"alpha"},
        {"flat", 2},   with_ac,       fill(2, 1016), fill(1, 1016), fill(3, 1016), fill(4, 1020), fill(6, 1028),
        {"mb_edge"},   {"alpha_edge"}};
    EXPECT_EQ(got, expected);
    EXPECT_FALSE(call->row.failed());
    EXPECT_EQ(call->row.bits.position(), s.w.bit_position);
    EXPECT_EQ(static_cast<std::int16_t>(call->k.dc_predictors[0]), 1016);
}

TEST(SkipRows, EscapeThenACodedRightEdgeMacroblock)
{
    // 497 pixels: 31 flat macroblocks, then the 1-pixel right-edge one coded
    // in full.
    skip_writer s;
    // The escape covers 31, the single 1 after it is a count of 0, and the last 1 says that the
    // macroblock is coded in full.
    s.digits("00000 1").digits("1");
    for (int i = 0; i < 6; ++i) s.block(i >= 4, 0);
    row_call* call;
    const std::vector<recorded> expected = {{"flat", 31},  fill(0, 1024), fill(2, 1024),  fill(1, 1024), fill(3, 1024),
                                            fill(4, 1024), fill(6, 1024), {"mb_edge"}, {"alpha_edge"}};
    EXPECT_EQ(run_skip(0, s, 497, call), expected);
    EXPECT_FALSE(call->row.failed());
    EXPECT_EQ(call->row.bits.position(), s.w.bit_position);
}

TEST(SkipRows, RunCodedAlphaFlagAndHalves)
{
    // Macroblock 1: all blocks flat, alpha flag 0, upper half "0 10 110"
    // (column 0 one below the running row), lower half the repeat code.
    // Macroblock 2: alpha flag 1, the flat alpha.
    skip_writer s;
    s.run(0).digits("0").digits("10 10 10 10 10 10").digits("0").digits("0 10 110").digits("110");
    s.run(0).digits("0").digits("10 10 10 10 10 10").digits("1");
    row_call* call;
    const auto got = run_skip(1, s, 32, call);
    recorded half{"half"};
    // Column 0 of each line is one below 255. The lower half repeats the running row, so it
    // expects the same samples.
    for (int i = 0; i < 128; ++i) half.data[i] = i % 16 == 0 ? 254 : 255;
    // The first macroblock makes ten calls: six blocks, two halves and two writers. The second
    // makes nine, with one flat_alpha in place of the halves.
    ASSERT_EQ(got.size(), 19u);
    EXPECT_EQ(got[6], half);
    EXPECT_EQ(got[7], half);
    EXPECT_EQ(got[8], recorded{"mb"});
    EXPECT_EQ(got[16], recorded{"flat_alpha"});
    EXPECT_EQ(got[17], recorded{"mb"});
    EXPECT_FALSE(call->row.failed());
    EXPECT_EQ(call->row.bits.position(), s.w.bit_position);
    // The flat alpha of the second macroblock does not reset the running row, which keeps the 254
    // from the first.
    EXPECT_EQ(call->k.alpha_row[0], 254);
    EXPECT_EQ(call->k.alpha_row[1], 255);
}

TEST(SkipRows, DctAlphaBlocksTakePrefixesOrTheFlatAlpha)
{
    for (const std::uint8_t mode : {7, 9}) {
        // The 4:2:2 family has 8 colour blocks and the 4:4:4 family 12; the alpha blocks follow
        // them.
        const int colour = mode == 7 ? 8 : 12;
        skip_writer s;
        s.run(0).digits("0");
        for (int i = 0; i < colour; ++i) s.digits("10");
        // The DC difference of -8 gives 1024 + 8 = 1032, and the flat and zero-difference blocks
        // after it keep that value.
        s.digits("0").digits("11").dc(false, -8).digits("10").digits("0").block(false, 0).digits("10");
        s.run(0).digits("1");
        for (int i = 0; i < colour; ++i) s.block(i >= 4, 0);
        s.digits("1");
        row_call* call;
        const auto got = run_skip(mode, s, 32, call);
        ASSERT_EQ(got.size(), static_cast<std::size_t>(2 * colour + 4 + 5)) << int(mode);
        EXPECT_EQ(got[colour + 0], fill(12, 1032));
        EXPECT_EQ(got[colour + 1], fill(14, 1032));
        EXPECT_EQ(got[colour + 2], fill(13, 1032));
        EXPECT_EQ(got[colour + 3], fill(15, 1032));
        // The first macroblock takes colour + 6 calls and the second starts with its colour
        // blocks, so its flat alpha is at 2 * colour + 6.
        EXPECT_EQ(got[2 * colour + 6], recorded{"flat_alpha"});
        EXPECT_FALSE(call->row.failed());
        EXPECT_EQ(call->row.bits.position(), s.w.bit_position);
    }
}

TEST(SkipRows, DamagedRowsFailWithNothingWrittenPastTheirRow)
{
    struct bad_row {
        const char* name;
        std::uint8_t mode;
        int width;
        skip_writer stream;
        std::vector<recorded> written;  // what the row stores before it fails
    };
    std::vector<bad_row> cases;
    // The returned stream reference holds only until the next add, since push_back may move the
    // cases.
    auto add = [&](const char* name, std::uint8_t mode, int width, std::vector<recorded> written) -> skip_writer& {
        cases.push_back({name, mode, width, {}, std::move(written)});
        return cases.back().stream;
    };
    // The escape stands for 31 macroblocks, more than the 10 in the row, so not even the part that
    // fits is written.
    add("escape in a row of 10", 0, 160, {}).digits("00000 1");
    add("run of 5 with 3 left", 0, 48, {}).run(5);
    // The escape fills the row of 31 exactly and is written before the count after it is read;
    // that count of 1 then has no macroblock left.
    add("count after an escape that ended the row", 0, 496, {{"flat", 31}}).digits("00000").run(1);
    add("data ends in a coded macroblock", 0, 16, {}).run(0).digits("1").dc(false, 0);
    add("twelve zero bits for an AC code", 0, 16, {}).run(0).digits("1").dc(false, 0).digits("000000000000 0110");
    auto& scan = add("scan position past 63", 0, 16, {});
    scan.run(0).digits("1").dc(false, 0);
    // From the DC at position 0, a run of 62 zeros lands on 63, the last valid position. The next
    // code would store at 64.
    scan.w.put_entry(ac_code_entry(codec_tables(), 62, 1));  // position 63
    scan.w.put_entry(ac_code_entry(codec_tables(), 0, 1));   // position 64
    scan.digits("0110");
    auto& alpha = add("alpha sample past 127", 1, 16,
                      {fill(0, 1024), fill(2, 1024), fill(1, 1024), fill(3, 1024), fill(4, 1024), fill(6, 1024)});
    alpha.run(0).digits("0 10 10 10 10 10 10 0");
    // The colour blocks are complete by now and stay in the expected list, but the failing half of
    // the alpha never reaches its kernel.
    alpha.digits("111 1111111").digits("10").digits("0").digits("10").digits("110");
    for (bad_row& c : cases) {
        row_call* call;
        const auto got = run_skip(c.mode, c.stream, c.width, call);
        EXPECT_TRUE(call->row.failed()) << c.name;
        EXPECT_EQ(got, c.written) << c.name;
    }
}

TEST(SkipRows, NoWidthReadsNothing)
{
    skip_writer s;
    // The stream holds a valid start of a row, so a position of 0 shows that the width is tested
    // before any code is read.
    s.run(0).digits("1");
    for (const int width : {0, -16}) {
        row_call* call;
        EXPECT_TRUE(run_skip(1, s, width, call).empty());
        EXPECT_EQ(call->row.bits.position(), 0u);
        EXPECT_FALSE(call->row.failed());
    }
}

}  // namespace
}  // namespace vantrel
