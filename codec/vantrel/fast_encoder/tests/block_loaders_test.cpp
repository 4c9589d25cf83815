/*
 * Checks which source pixels each block loader hands to the transform, above all at the right and
 * bottom edges of a picture. The fixture puts a capturing function in place of the transform,
 * points the context at a synthetic macroblock and runs one loader form; the helpers then compare
 * the captured samples with values worked out from the source formulas. Blocks with no source
 * pixel are expected to be mid grey. Apart from these, finish_block and the opaque alpha fills are
 * tested directly, and the last test runs a real transform that keeps reference records.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "codec/vantrel/bitstream/block_coder.h"
#include "codec/vantrel/fast_encoder/block_loaders.h"
#include "codec/vantrel/fast_encoder/tests/captured_blocks.h"
#include "codec/vantrel/fast_encoder/fdct_kernels.h"
#include "codec/vantrel/frame/kernel_context.h"

namespace vantrel {
namespace {

using loader_tests::samples;
using loader_tests::captured;
using loader_tests::capture;

// A macroblock of test values in every source: distinct luma, Cb, Cr and
// alpha values per line and column, as UYVY, YUY2, P216 (words 256 x the
// 8-bit value plus low bits the loaders drop) and 8-bit and 16-bit alpha.
struct source {
    // Luma takes every byte value once over the macroblock, because 7 and 16 share no factor; a
    // sample from a wrong line or column therefore always shows.
    static int luma(int l, int x) { return (l * 16 + x * 7 + 3) & 255; }
    // j counts chroma pairs, 0 to 7 across the macroblock, not pixels.
    static int cb(int l, int j) { return (l * 29 + j * 11 + 40) & 255; }
    static int cr(int l, int j) { return (l * 17 + j * 5 + 90) & 255; }
    static int alpha(int l, int x) { return (l * 13 + x * 3 + 7) & 255; }

    std::vector<std::uint8_t> uyvy = std::vector<std::uint8_t>(16 * 32), yuy2 = uyvy;
    std::vector<std::uint8_t> y16 = std::vector<std::uint8_t>(16 * 32), c16 = y16, a16 = y16;
    std::vector<std::uint8_t> a8 = std::vector<std::uint8_t>(16 * 16);

    // Stores the low byte first, so 0x8000 becomes the bytes 0x00 and 0x80.
    static void put(std::vector<std::uint8_t>& v, std::size_t at, int value) { v[at] = std::uint8_t(value & 0xFF), v[at + 1] = std::uint8_t(value >> 8); }

    source()
    {
        for (int l = 0; l < 16; ++l)
            for (int x = 0; x < 16; ++x) {
                // Every line is 32 bytes, in the packed formats as in the 16-bit planes: 2 bytes
                // per pixel.
                const std::size_t at = std::size_t(32 * l + 2 * x);
                uyvy[at + 1] = std::uint8_t(luma(l, x));
                yuy2[at] = std::uint8_t(luma(l, x));
                // Even columns hold Cb and odd ones Cr of the same pair: column 5 holds the Cr of
                // pair 2.
                const int chroma = x % 2 == 0 ? cb(l, x / 2) : cr(l, x / 2);
                uyvy[at] = std::uint8_t(chroma);
                yuy2[at + 1] = std::uint8_t(chroma);
                // The added low bits stay below 32, so a shift by 5 drops them: a value of 10 with
                // 31 added is 2591, and 2591 >> 5 is 80, or 8 x 10. A loader that rounded instead
                // of cutting off would give 81 for chroma.
                put(y16, at, 256 * luma(l, x) + (x & 31));
                put(c16, at, 256 * chroma + 31);
                put(a16, at, 256 * alpha(l, x) + 17);
                a8[std::size_t(16 * l + x)] = std::uint8_t(alpha(l, x));
            }
    }
};

struct loader_fixture : testing::Test {
    std::unique_ptr<kernel_context> k = std::make_unique<kernel_context>();
    source src;

    // Clears the earlier capture first, so a test sees the blocks of this loader alone. Plane 1 is
    // set for the packed formats too, and sixteen_bit takes precedence over yuy2. The loader form
    // is the caller's choice: width and rows do not select it, they only tell the edge forms how
    // much of the source counts.
    void run(block_loader loader, bool sixteen_bit, int width, int rows, bool yuy2 = false)
    {
        captured().clear();
        k->transform_kernel = capture;
        k->plane0 = sixteen_bit ? src.y16.data() : yuy2 ? src.yuy2.data() : src.uyvy.data();
        k->stride0 = 32;
        k->plane1 = src.c16.data();
        k->stride1 = 32;
        k->alpha_plane = sixteen_bit ? src.a16.data() : src.a8.data();
        k->alpha_stride = sixteen_bit ? 32 : 16;
        k->mb_width_left = std::int16_t(width);
        k->mb_rows = std::int16_t(rows);
        k->dc_predictors = {1024, 1024, 1024, 1024};
        loader(*k);
    }
    // Samples are kept by block address; asking for a block that the loader never sent to the
    // transform throws and fails the test.
    const samples& block(unsigned b) { return captured().at(kernel_block(*k, b)); }
};

// What a block should hold: the lines and columns (or chroma pairs) its rows
// and columns come from, a component, and whether 4:2:0 rows average their
// line with the next.
enum class e_value { luma, cb, cr, alpha };
// Samples reach the transform at 8 times their byte value, so 128 becomes 1024 and 255 becomes
// 2040. For Cb and Cr, x is a pair number.
int scaled(e_value v, int l, int x)
{
    switch (v) {
    case e_value::luma: return 8 * source::luma(l, x);
    case e_value::cb: return 8 * source::cb(l, x);
    case e_value::cr: return 8 * source::cr(l, x);
    case e_value::alpha: return 8 * source::alpha(l, x);
    }
    return 0;
}

using lines8 = std::array<int, 8>;
constexpr lines8 upper_lines = {0, 1, 2, 3, 4, 5, 6, 7}, lower_lines = {8, 9, 10, 11, 12, 13, 14, 15};
constexpr lines8 left_columns = upper_lines, right_columns = lower_lines;

// average: 0 none, 8 the 8-bit rounded average of a line and the next, 16
// the same of the 16-bit words (value x 256 + 31) before the shift.
void expect_block(const samples& got, e_value v, const lines8& lines, const lines8& columns, const char* what, int average = 0)
{
    // For neighbouring lines of 10 and 11, average 8 gives 8 x 11 = 88, the byte average being
    // rounded up first. Average 16 works on the words 2591 and 2847: their sum plus 1, shifted by
    // 6, is 84, which keeps the half that the byte average loses.
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c) {
            const int l = lines[std::size_t(r)], x = columns[std::size_t(c)];
            int want = scaled(v, l, x);
            if (average == 8) want = 8 * ((want / 8 + scaled(v, l + 1, x) / 8 + 1) >> 1);
            if (average == 16) want = (32 * want + 31 + 32 * scaled(v, l + 1, x) + 31 + 1) >> 6;
            // A failed ASSERT leaves this helper only, so the test goes on to its next check; the
            // label tells which one failed.
            ASSERT_EQ(got[std::size_t(8 * r + c)], want) << what << " row " << r << " column " << c;
        }
}

// 1024 is 8 x 128, mid grey, expected wherever a block lies wholly outside the picture.
void expect_grey(const samples& got, const char* what)
{
    for (int i = 0; i < 64; ++i) ASSERT_EQ(got[std::size_t(i)], 1024) << what << " at " << i;
}

TEST(FinishBlock, DcPredictionFlagsAndMasks)
{
    auto k = std::make_unique<kernel_context>();
    k->dc_predictors[0] = 50;
    const int dcs[4] = {100, 200, 300, 400};
    // The DCs are predicted in coding order, 0, 2, 1, 3, and stored as predictor minus DC: 50 -
    // 100 = -50, 100 - 300 = -200, 300 - 200 = 100 and 200 - 400 = -200. The last DC, 400, stays
    // behind as the predictor.
    for (unsigned b : {0u, 2u, 1u, 3u}) {
        kernel_block(*k, b)[0] = std::int16_t(dcs[b]);
        finish_block(*k, b, 0, ~std::uint64_t{0});
    }
    EXPECT_EQ(k->blocks[0][0], -50);
    EXPECT_EQ(k->blocks[2][0], -200);
    EXPECT_EQ(k->blocks[1][0], 100);
    EXPECT_EQ(k->blocks[3][0], -200);
    EXPECT_EQ(k->dc_predictors[0], 400);
    // Flag 2 marks a DC difference and flag 1 a nonzero AC coefficient; here all bits of the zero
    // map are set, so there is no AC.
    EXPECT_EQ(k->block_flags[0], 2);

    const struct {
        int dc, predictor;
        std::uint64_t zeros, mask;
        int flag;
    } cases[] = {{7, 7, ~std::uint64_t{0}, 0, 0},
                 {7, 7, ~(std::uint64_t{1} << 63), std::uint64_t{1} << 62, 1},
                 {7, 7, ~std::uint64_t{2}, 1, 1},
                 {7, 9, ~std::uint64_t{0}, 0, 2},
                 {0, 0, ~std::uint64_t{1}, 0, 0},  // the map's DC bit never reaches the flag
                 {0, 5, ~std::uint64_t{1}, 0, 2}};
    // The mask is the inverted zero map moved down by one bit, which drops the DC: a clear bit 63
    // gives mask bit 62, and a clear bit 1 gives bit 0. The predictor must be set anew for each
    // case, since finish_block replaces it with the DC.
    for (const auto& c : cases) {
        k->dc_predictors[1] = std::uint16_t(c.predictor);
        k->blocks[4][0] = std::int16_t(c.dc);
        finish_block(*k, 4, 1, c.zeros);
        EXPECT_EQ(k->ac_nonzero_mask[4], c.mask);
        EXPECT_EQ(k->block_flags[4], c.flag);
        EXPECT_EQ(k->dc_predictors[1], c.dc);
    }
}

TEST_F(loader_fixture, PackedLumaEdges)
{
    for (bool yuy2 : {false, true}) {
        const block_loader_forms& forms = yuy2 ? load_blocks_yuy2_luma : load_blocks_uyvy_luma;
        run(forms.full, false, 16, 16, yuy2);
        expect_block(block(3), e_value::luma, lower_lines, right_columns, "full 3");
        // Packed pixels come in pairs, so a width of 5 takes in column 5 as well. The last pair is
        // then repeated as a pair, 4, 5, 4, 5, and not the last pixel alone.
        run(forms.right, false, 5, 16, yuy2);
        expect_block(block(0), e_value::luma, upper_lines, {0, 1, 2, 3, 4, 5, 4, 5}, "W 5 block 0");
        expect_grey(block(2), "W 5 block 2");
        expect_grey(block(3), "W 5 block 3");
        // With 9 pixels the right half begins to have content: the pair 8, 9 fills the whole of
        // block 2. At 8 pixels, below, that block is still grey.
        run(forms.right, false, 9, 16, yuy2);
        expect_block(block(1), e_value::luma, lower_lines, left_columns, "W 9 block 1");
        expect_block(block(2), e_value::luma, upper_lines, {8, 9, 8, 9, 8, 9, 8, 9}, "W 9 block 2");
        run(forms.right, false, 8, 16, yuy2);
        expect_grey(block(2), "W 8 block 2");
        // Below the strip the last line repeats down to the end of its own 8-line half; a half
        // without any line goes grey.
        run(forms.bottom, false, 16, 3, yuy2);
        expect_block(block(2), e_value::luma, {0, 1, 2, 2, 2, 2, 2, 2}, right_columns, "H 3 block 2");
        expect_grey(block(1), "H 3 block 1");
        expect_grey(block(3), "H 3 block 3");
        run(forms.bottom, false, 16, 8, yuy2);
        expect_grey(block(3), "H 8 block 3");
        // Both rules at once: pairs repeat across, lines repeat down, and the three blocks outside
        // the 5 x 3 pixels are grey.
        run(forms.corner, false, 5, 3, yuy2);
        expect_block(block(0), e_value::luma, {0, 1, 2, 2, 2, 2, 2, 2}, {0, 1, 2, 3, 4, 5, 4, 5}, "corner block 0");
        for (unsigned b : {1u, 2u, 3u}) expect_grey(block(b), "corner");
    }
}

TEST_F(loader_fixture, PackedChroma420Edges)
{
    for (bool yuy2 : {false, true}) {
        const block_loader_forms& forms = yuy2 ? load_blocks_yuy2_chroma420 : load_blocks_uyvy_chroma420;
        run(forms.full, false, 16, 16, yuy2);
        expect_block(block(4), e_value::cb, {0, 2, 4, 6, 8, 10, 12, 14}, upper_lines, "full Cb", 8);
        expect_block(block(6), e_value::cr, {0, 2, 4, 6, 8, 10, 12, 14}, upper_lines, "full Cr", 8);
        run(forms.right, false, 5, 16, yuy2);
        // No average is expected here: the right form takes the upper line of each pair alone,
        // unlike the full and bottom forms. Width 5 has three chroma pairs, and the third repeats.
        expect_block(block(4), e_value::cb, {0, 2, 4, 6, 8, 10, 12, 14}, {0, 1, 2, 2, 2, 2, 2, 2}, "W 5");
        run(forms.bottom, false, 16, 6, yuy2);
        expect_block(block(6), e_value::cr, {0, 2, 4, 4, 4, 4, 4, 4}, upper_lines, "H 6", 8);
        run(forms.bottom, false, 16, 2, yuy2);
        expect_block(block(4), e_value::cb, {0, 0, 0, 0, 0, 0, 0, 0}, upper_lines, "H 2", 8);
        run(forms.corner, false, 3, 4, yuy2);
        expect_block(block(4), e_value::cb, {0, 2, 2, 2, 2, 2, 2, 2}, {0, 1, 1, 1, 1, 1, 1, 1}, "corner 3 x 4");
        // An odd height: the last row has its upper line alone, and the line
        // below the strip is not read.
        run(forms.bottom, false, 16, 5, yuy2);
        const samples& odd = block(4);
        for (int j = 0; j < 8; ++j) {
            EXPECT_EQ(odd[std::size_t(8 + j)], 8 * ((source::cb(2, j) + source::cb(3, j) + 1) >> 1)) << j;
            for (int r = 2; r < 8; ++r) EXPECT_EQ(odd[std::size_t(8 * r + j)], scaled(e_value::cb, 4, j)) << r << "/" << j;
        }
    }
    // The rounded average: 10 and 11 give 11.
    src.uyvy[0] = 10;
    src.uyvy[32] = 11;
    run(load_blocks_uyvy_chroma420.full, false, 16, 16);
    EXPECT_EQ(block(4)[0], 88);
}

TEST_F(loader_fixture, PackedChroma422And444Edges)
{
    for (bool yuy2 : {false, true}) {
        run((yuy2 ? load_blocks_yuy2_chroma422 : load_blocks_uyvy_chroma422).full, false, 16, 16, yuy2);
        // In 4:2:2 the eight pairs of a line fill one block row, so blocks split the macroblock by
        // height only: 4 and 5 are the upper and lower Cb, 6 and 7 the upper and lower Cr.
        expect_block(block(4), e_value::cb, upper_lines, left_columns, "422 full 4");
        expect_block(block(7), e_value::cr, lower_lines, left_columns, "422 full 7");
        run((yuy2 ? load_blocks_yuy2_luma : load_blocks_uyvy_luma).full, false, 16, 16, yuy2);
        expect_block(block(2), e_value::luma, upper_lines, right_columns, "luma full 2");
    }
    run(load_blocks_uyvy_chroma422.right, false, 1, 16);
    // A single pixel still brings its whole pair, which fills every column.
    expect_block(block(5), e_value::cb, lower_lines, {0, 0, 0, 0, 0, 0, 0, 0}, "W 1");
    run(load_blocks_yuy2_chroma422.right, false, 5, 16, true);
    expect_block(block(7), e_value::cr, lower_lines, {0, 1, 2, 2, 2, 2, 2, 2}, "W 5");
    run(load_blocks_uyvy_chroma422.bottom, false, 16, 1);
    expect_block(block(6), e_value::cr, {0, 0, 0, 0, 0, 0, 0, 0}, upper_lines, "H 1");
    expect_grey(block(5), "H 1 block 5");
    expect_grey(block(7), "H 1 block 7");
    run(load_blocks_uyvy_chroma422.bottom, false, 16, 9);
    expect_block(block(5), e_value::cb, {8, 8, 8, 8, 8, 8, 8, 8}, upper_lines, "H 9");
    run(load_blocks_yuy2_chroma422.corner, false, 3, 3, true);
    expect_block(block(4), e_value::cb, {0, 1, 2, 2, 2, 2, 2, 2}, {0, 1, 1, 1, 1, 1, 1, 1}, "corner 3 x 3");
    expect_grey(block(7), "corner block 7");

    run(load_blocks_uyvy_chroma444.full, false, 16, 16);
    // For 4:4:4 each pair is used twice. Block 10 covers columns 8 to 15 and so takes pairs 4 to
    // 7.
    expect_block(block(10), e_value::cr, upper_lines, {4, 4, 5, 5, 6, 6, 7, 7}, "444 full 10");
    run(load_blocks_uyvy_chroma444.right, false, 3, 16);
    expect_block(block(5), e_value::cb, lower_lines, {0, 0, 1, 1, 1, 1, 1, 1}, "444 W 3");
    // Blocks 8 to 11 are the right half of both chroma components, which a width of 3 does not
    // reach.
    for (unsigned b = 8; b < 12; ++b) expect_grey(block(b), "444 W 3 right half");
    run(load_blocks_yuy2_chroma444.right, false, 9, 16, true);
    // Column 8 belongs to pair 4, the one pair of the right half that a width of 9 reaches.
    expect_block(block(11), e_value::cr, lower_lines, {4, 4, 4, 4, 4, 4, 4, 4}, "444 W 9");
    run(load_blocks_uyvy_chroma444.corner, false, 9, 2);
    // A width of 9 gives both halves content, so only the blocks of the lower half are grey in
    // this corner.
    expect_block(block(4), e_value::cb, {0, 1, 1, 1, 1, 1, 1, 1}, {0, 0, 1, 1, 2, 2, 3, 3}, "444 corner 4");
    expect_block(block(10), e_value::cr, {0, 1, 1, 1, 1, 1, 1, 1}, {4, 4, 4, 4, 4, 4, 4, 4}, "444 corner 10");
    for (unsigned b : {5u, 7u, 9u, 11u}) expect_grey(block(b), "444 corner lower half");
}

TEST_F(loader_fixture, AlphaBlocksAndBuffer)
{
    run(load_blocks_a8_alphadct.right, false, 5, 16);
    // Column 5 is past an odd-width plane: it repeats column 4.
    expect_block(block(12), e_value::alpha, upper_lines, {0, 1, 2, 3, 4, 4, 4, 4}, "W 5");
    expect_grey(block(14), "W 5 block 14");
    // With an odd width the last column repeats alone, here column 8. An even width repeats the
    // last two, as the next run shows with 8, 9, 8, 9.
    run(load_blocks_a8_alphadct.right, false, 9, 16);
    expect_block(block(14), e_value::alpha, upper_lines, {8, 8, 8, 8, 8, 8, 8, 8}, "W 9");
    run(load_blocks_a8_alphadct.right, false, 10, 16);
    expect_block(block(15), e_value::alpha, lower_lines, {8, 9, 8, 9, 8, 9, 8, 9}, "W 10");
    run(load_blocks_a8_alphadct.bottom, false, 16, 3);
    expect_block(block(14), e_value::alpha, {0, 1, 2, 2, 2, 2, 2, 2}, right_columns, "H 3");
    expect_grey(block(13), "H 3 block 13");
    run(load_blocks_a8_alphadct.corner, false, 6, 3);
    expect_block(block(12), e_value::alpha, {0, 1, 2, 2, 2, 2, 2, 2}, {0, 1, 2, 3, 4, 5, 4, 5}, "corner");
    for (unsigned b : {13u, 14u, 15u}) expect_grey(block(b), "corner");

    const auto buffer = [&](int l, int c) { return int(k->alpha_buffer[std::size_t(16 * l + c)]); };
    // Unlike the blocks, the run-coded buffer has no grey right half: columns 8 to 15 go on
    // repeating columns 6 and 7.
    run(load_blocks_a8_alpha.right, false, 8, 16);
    for (int l = 0; l < 16; ++l)
        for (int c = 8; c < 16; ++c) ASSERT_EQ(buffer(l, c), source::alpha(l, 6 + (c & 1))) << l << "/" << c;
    run(load_blocks_a8_alpha.right, false, 7, 16);
    for (int c = 6; c < 16; ++c) EXPECT_EQ(buffer(3, c), source::alpha(3, 6)) << c;  // odd width: no column 7
    run(load_blocks_a8_alpha.bottom, false, 16, 3);
    for (int l = 3; l < 8; ++l) EXPECT_EQ(buffer(l, 11), source::alpha(2, 11));
    for (int l = 8; l < 16; ++l) EXPECT_EQ(buffer(l, 0), 128);
    run(load_blocks_a8_alpha.bottom, false, 16, 9);
    for (int l = 9; l < 16; ++l) EXPECT_EQ(buffer(l, 5), source::alpha(8, 5));
    // A width of 0 leaves nothing to repeat, so the whole buffer is grey.
    run(load_blocks_a8_alpha.corner, false, 0, 16);
    for (int i = 0; i < 256; ++i) ASSERT_EQ(k->alpha_buffer[std::size_t(i)], 128);
    run(load_blocks_a8_alpha.full, false, 16, 16);
    for (int l = 0; l < 16; ++l) EXPECT_EQ(buffer(l, 15), source::alpha(l, 15));

    // 16-bit alpha: words shifted right by 5 into blocks, high bytes into the buffer.
    run(load_blocks_pa16_alphadct.full, true, 16, 16);
    expect_block(block(15), e_value::alpha, lower_lines, right_columns, "PA16 blocks");
    run(load_blocks_pa16_alpha.corner, true, 3, 2);
    EXPECT_EQ(buffer(1, 2), source::alpha(1, 2));
    EXPECT_EQ(buffer(1, 3), source::alpha(1, 2));  // past the odd width
    EXPECT_EQ(buffer(5, 9), source::alpha(1, 2));
    EXPECT_EQ(buffer(9, 0), 128);
}

TEST_F(loader_fixture, SixteenBitPlanes)
{
    run(load_blocks_p216_luma.right, true, 2, 16);
    expect_block(block(1), e_value::luma, lower_lines, {0, 1, 0, 1, 0, 1, 0, 1}, "W 2");
    expect_grey(block(2), "W 2 block 2");
    run(load_blocks_p216_luma.right, true, 6, 16);
    expect_block(block(0), e_value::luma, upper_lines, {0, 1, 2, 3, 4, 5, 4, 5}, "W 6");
    run(load_blocks_p216_luma.right, true, 10, 16);
    expect_block(block(2), e_value::luma, upper_lines, {8, 9, 8, 9, 8, 9, 8, 9}, "W 10");
    // A luma plane has no pixels bound in pairs, so an odd width ends at its true last column:
    // column 4 repeats, where the packed loaders go on to column 5.
    run(load_blocks_p216_luma.right, true, 5, 16);
    expect_block(block(0), e_value::luma, upper_lines, {0, 1, 2, 3, 4, 4, 4, 4}, "W 5 (odd)");
    run(load_blocks_p216_luma.bottom, true, 16, 9);
    expect_block(block(1), e_value::luma, {8, 8, 8, 8, 8, 8, 8, 8}, left_columns, "H 9");

    run(load_blocks_p216_chroma420.bottom, true, 16, 4);
    expect_block(block(4), e_value::cb, {0, 2, 2, 2, 2, 2, 2, 2}, upper_lines, "420 H 4", 16);
    run(load_blocks_p216_chroma420.corner, true, 5, 5);
    // The corner form takes the upper line alone here as well, so no average is asked for.
    expect_block(block(4), e_value::cb, {0, 2, 4, 4, 4, 4, 4, 4}, {0, 1, 2, 2, 2, 2, 2, 2}, "420 corner 5 x 5");
    run(load_blocks_p216_chroma420.corner, true, 16, 1);
    expect_block(block(6), e_value::cr, {0, 0, 0, 0, 0, 0, 0, 0}, upper_lines, "420 corner H 1");
    run(load_blocks_p216_chroma422.corner, true, 5, 11);
    expect_block(block(4), e_value::cb, upper_lines, {0, 1, 2, 2, 2, 2, 2, 2}, "422 corner 4");
    expect_block(block(5), e_value::cb, {8, 9, 10, 10, 10, 10, 10, 10}, {0, 1, 2, 2, 2, 2, 2, 2}, "422 corner 5");
    // Three pixels mean three chroma words: Cb 0, Cr 0 and Cb 1. Cb therefore goes on with pair 1,
    // while the Cr of pair 1 has no word and is mid grey, 1024, from column 2 on.
    run(load_blocks_p216_chroma444.right, true, 3, 16);
    expect_block(block(4), e_value::cb, upper_lines, {0, 0, 1, 1, 1, 1, 1, 1}, "444 W 3");
    // The last pair of an odd-width chroma line holds its Cb word alone.
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c)
            ASSERT_EQ(block(6)[std::size_t(8 * r + c)], c < 2 ? scaled(e_value::cr, r, 0) : 1024) << r << "/" << c;
    expect_grey(block(9), "444 W 3 block 9");
    run(load_blocks_p216_chroma422.right, true, 4, 16);
    expect_block(block(7), e_value::cr, lower_lines, {0, 1, 1, 1, 1, 1, 1, 1}, "422 W 4");

    // The scale and the 4:2:0 average taken before the shift.
    const auto flat = [&](std::uint16_t word) {
        // Gives every luma and chroma sample the same word, so any position can be checked.
        for (std::size_t i = 0; i < src.c16.size(); i += 2) source::put(src.c16, i, word), source::put(src.y16, i, word);
    };
    // Each value is the word shifted right by 5: 0x8000 gives 1024, 0xFFFF gives 2047, and 0x001F
    // loses all its bits.
    const std::pair<std::uint16_t, int> scales[] = {{0x8000, 1024}, {0xFFFF, 2047}, {0x001F, 0}};
    for (auto [word, value] : scales) {
        flat(word);
        run(load_blocks_p216_luma.full, true, 16, 16);
        EXPECT_EQ(block(3)[63], value);
        run(load_blocks_p216_chroma444.full, true, 16, 16);
        EXPECT_EQ(block(11)[0], value);
    }
    flat(0);
    source::put(src.c16, 0, 0x20);
    run(load_blocks_p216_chroma420.full, true, 16, 16);
    EXPECT_EQ(block(4)[0], 0);
}

TEST_F(loader_fixture, UyvyAndYuy2GiveTheSameBlocks)
{
    const std::pair<const block_loader_forms*, const block_loader_forms*> pairs[] = {
        {&load_blocks_uyvy_luma, &load_blocks_yuy2_luma},
        {&load_blocks_uyvy_chroma420, &load_blocks_yuy2_chroma420},
        {&load_blocks_uyvy_chroma422, &load_blocks_yuy2_chroma422},
        {&load_blocks_uyvy_chroma444, &load_blocks_yuy2_chroma444}};
    // Runs every form over every pair of loaders, each at sizes with odd widths and heights as
    // well as the full one. A form also gets sizes it is not chosen for in a row; the two layouts
    // must still agree.
    for (auto [uyvy, yuy2] : pairs)
        for (auto form : {&block_loader_forms::full, &block_loader_forms::right, &block_loader_forms::bottom,
                          &block_loader_forms::corner})
            for (auto [w, h] : {std::pair{16, 16}, {7, 16}, {16, 7}, {3, 11}}) {
                run(uyvy->*form, false, w, h);
                // A copy, since the next run clears the capture. Both runs use the same context,
                // so the block addresses in the two captures match.
                const auto a = captured();
                run(yuy2->*form, false, w, h, 8);
                EXPECT_EQ(captured(), a) << w << " x " << h;
            }
}

TEST(OpaqueAlpha, FillsFinishWithTheOpaqueDc)
{
    auto k = std::make_unique<kernel_context>();
    // The opaque DC is 8 x 255 = 2040. The first block stores predictor minus DC: 1024 - 2040 =
    // -1016, and 128 - 2040 = -1912.
    for (auto [start, first] : {std::pair{1024, -1016}, {128, -1912}}) {
        k->dc_predictors[3] = std::uint16_t(start);
        fill_alpha_blocks_opaque(*k);
        EXPECT_EQ(kernel_block(*k, 12)[0], first);
        EXPECT_EQ(k->block_flags[12], 2);
        // Block 12 has left 2040 as the predictor, so the other three show no difference and keep
        // flag 0.
        for (unsigned b : {13u, 14u, 15u}) {
            EXPECT_EQ(kernel_block(*k, b)[0], 0);
            EXPECT_EQ(k->block_flags[b], 0);
        }
        for (unsigned b = 12; b < 16; ++b) EXPECT_EQ(k->ac_nonzero_mask[b], 0u);
        EXPECT_EQ(k->dc_predictors[3], 2040);
        fill_alpha_blocks_opaque(*k);  // the next macroblock of the row
        // The predictor is 2040 already, so even the first block has nothing to code: after one
        // opaque macroblock the rest of the row is flat.
        EXPECT_EQ(k->block_flags[12], 0);
    }
    fill_alpha_buffer_opaque(*k);
    for (int i = 0; i < 256; ++i) ASSERT_EQ(k->alpha_buffer[std::size_t(i)], 255);
}

// With the real transform: a mid-grey first block has no DC difference, and
// reference-keeping transforms get no record from the opaque fill.
TEST_F(loader_fixture, GreyRowsStartWithoutDifference)
{
    std::memset(src.uyvy.data(), 128, src.uyvy.size());
    // Run here for the pointers, strides and sizes it sets; its capturing transform is replaced on
    // the next line.
    run(load_blocks_uyvy_luma.full, false, 16, 16);
    k->transform_kernel = fdct_kernels_reference.keep_ref;
    // Room for exactly one block: 64 coefficients of 2 bytes, 128 bytes in all. The 4:2:0 loader
    // finishes two blocks, so the second meets the full record.
    alignas(16) std::array<std::int16_t, 64> record{};
    k->coef_ref = reinterpret_cast<std::uint8_t*>(record.data());
    k->coef_ref_bytes = sizeof record;
    k->quant.fill(32767);
    k->dc_predictors = {1024, 1024, 1024, 1024};
    load_blocks_uyvy_chroma420.full(*k);
    // A flat block of 1024 has a DC of 1024, equal to the starting predictor, so the difference is
    // 0.
    EXPECT_EQ(k->blocks[4][0], 0);
    EXPECT_EQ(k->block_flags[4], 0);
    EXPECT_EQ(k->coef_ref_bytes, 0u);
    EXPECT_EQ(k->coder_status, e_status_reference);  // block 6 found no room and left the record alone
    EXPECT_EQ(record[0], 1024);
    // Cleared so that the last check means something: the record is still full, and a fill that
    // went through the transform would set the status again.
    k->coder_status = 0;
    fill_alpha_blocks_opaque(*k);
    EXPECT_EQ(k->coder_status, 0);
}

}  // namespace
}  // namespace vantrel
