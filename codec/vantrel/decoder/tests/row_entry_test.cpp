// The row entry: the per-row reset, the mode table, the bit position it hands
// back, and the rows that fail instead of running off their data. A small row
// decoder of the test's own stands in for the modes' row decoders.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "codec/vantrel/decoder/ac_decoder.h"
#include "codec/vantrel/decoder/alpha_runs.h"
#include "codec/vantrel/decoder/dc_decoders.h"
#include "codec/vantrel/decoder/inverse_dct.h"
#include "codec/vantrel/decoder/macroblock_row_entry.h"
#include "codec/vantrel/decoder/tests/stream_builder.h"

namespace vantrel {
namespace {

using test::stream_builder;

// What the test decoder saw when the entry called it.
struct seen_state {
    int calls = 0;
    std::uint32_t first_bit = 0;
    std::array<std::uint16_t, 4> predictors{};
    std::array<std::uint8_t, 16> alpha_row{};
};
seen_state seen;

// One luma block with AC codes per 16 pixels, written nowhere.
void test_row(row_context& row)
{
    ++seen.calls;
    seen.first_bit = row.bits.peek(1);
    seen.predictors = row.k.dc_predictors;
    seen.alpha_row = row.k.alpha_row;
    select_block_kernels(row);
    while (row.k.mb_width_left > 0 && !row.failed()) {
        row.kernels.dc_ac_y(row, row.k.blocks[0].data());
        if (!decode_ac_coefficients(row, row.k.blocks[0].data())) return;
        row.k.mb_width_left = std::int16_t(row.k.mb_width_left - 16);
    }
}

// A row decoder that reads on past its data without looking.
void runaway_row(row_context& row)
{
    for (int i = 0; i < 100; ++i) row.bits.consume(20);
}

struct entry_fixture {
    std::vector<std::uint8_t> data;
    kernel_context k{};
    entry_fixture(const stream_builder& s, unsigned mode, std::uint32_t bit_pos = 0) : data(s.data())
    {
        k.stream = data.data();
        k.stream_bytes = std::uint32_t(data.size());
        k.bit_position = bit_pos;
        k.mode = std::uint8_t(mode);
        k.mb_width_left = 16;
        k.mb_rows = 16;
        k.quant.fill(32);
        k.quant[0] = 16;
        k.dc_predictors.fill(7);
        k.alpha_row.fill(3);
    }
};

class row_entry : public ::testing::Test {
protected:
    void SetUp() override
    {
        seen = {};
        install_row_decoder(2, test_row);
        install_row_decoder(3, runaway_row);
    }
    void TearDown() override
    {
        install_row_decoder(2, nullptr);
        install_row_decoder(3, nullptr);
    }
};

TEST_F(row_entry, modes_without_a_decoder_only_reset_the_prediction)
{
    for (unsigned mode : {6u, 8u, 10u, 15u}) {
        stream_builder s;
        s.code("100 0110");
        entry_fixture f(s, mode, 2);
        decode_macroblock_row(f.k);
        EXPECT_EQ(f.k.bit_position, 2u);
        EXPECT_EQ(f.k.status, 0);
        for (auto p : f.k.dc_predictors) EXPECT_EQ(p, 1024);
        for (auto a : f.k.alpha_row) EXPECT_EQ(a, 255);
        EXPECT_EQ(row_decoder_of(mode), static_cast<row_decoder>(kernel_nop));
    }
    EXPECT_EQ(seen.calls, 0);
}

TEST_F(row_entry, dc_precision_sets_the_reset_value_and_the_dc_multiplier)
{
    for (std::uint8_t precision : {0, 1, 2, 3, 4}) {
        stream_builder s;
        s.code("100 0110");
        entry_fixture f(s, 2);
        f.k.dc_precision = precision;
        decode_macroblock_row(f.k);
        const bool whole = (precision & 3) != 0;
        for (auto p : seen.predictors) EXPECT_EQ(p, whole ? 128 : 1024) << int(precision);
        EXPECT_EQ(f.k.quant[0], whole ? 128 : 16) << int(precision);
        for (auto a : seen.alpha_row) EXPECT_EQ(a, 255);
    }
}

TEST_F(row_entry, starts_at_the_bit_given_and_hands_back_the_next)
{
    stream_builder s;
    s.field(0, 13).code("1");             // bit 13: bit 5 of the second byte
    s.code("00 100 0110");                // the rest of the luma size-0 code 100, level +1, end of block
    entry_fixture f(s, 2, 13);
    decode_macroblock_row(f.k);
    EXPECT_EQ(seen.first_bit, 1u);
    EXPECT_EQ(f.k.status, 0);
    EXPECT_EQ(f.k.bit_position, 13u + 3 + 3 + 4);
    EXPECT_EQ(f.k.blocks[0][1], 1);

    // The next row continues there and starts its prediction again.
    stream_builder two;
    two.code("01").field(1, 2).code("0110").code("01").field(1, 2).code("0110");  // d = -2 each
    entry_fixture g(two, 2);
    decode_macroblock_row(g.k);
    EXPECT_EQ(g.k.dc_predictors[0], 1026);
    EXPECT_EQ(g.k.bit_position, 8u);
    g.k.mb_width_left = 16;
    decode_macroblock_row(g.k);
    EXPECT_EQ(g.k.dc_predictors[0], 1026);
    EXPECT_EQ(g.k.bit_position, 16u);
    EXPECT_EQ(seen.calls, 3);
}

TEST_F(row_entry, a_row_with_no_width_decodes_nothing)
{
    for (int width : {0, -5}) {
        stream_builder s;
        s.code("100 0110");
        entry_fixture f(s, 2, 1);
        f.k.mb_width_left = std::int16_t(width);
        decode_macroblock_row(f.k);
        EXPECT_EQ(f.k.bit_position, 1u);
        EXPECT_EQ(f.k.status, 0);
    }
    EXPECT_EQ(seen.calls, 0);
}

TEST_F(row_entry, rows_that_leave_their_data_fail_and_the_next_row_decodes)
{
    {   // a start past the data
        stream_builder s;
        s.code("100 0110");
        entry_fixture f(s, 2, 9);
        decode_macroblock_row(f.k);
        EXPECT_NE(f.k.status & e_decode_stream_end, 0);
        EXPECT_EQ(seen.calls, 0);
    }
    {   // a row decoder that reads on regardless: the position stays within the data
        stream_builder s;
        s.code("100 0110");
        entry_fixture f(s, 3);
        decode_macroblock_row(f.k);
        EXPECT_NE(f.k.status & e_decode_stream_end, 0);
        EXPECT_EQ(f.k.bit_position, 8u);
    }
    {   // an AC code of twelve zero bits in the second macroblock ...
        stream_builder s;
        s.code("100 0110").code("100 0000 0000 0000 0110");
        entry_fixture f(s, 2);
        f.k.mb_width_left = 48;
        decode_macroblock_row(f.k);
        EXPECT_NE(f.k.status & e_decode_bad_code, 0);
        EXPECT_EQ(seen.calls, 1);
        // ... and a fresh row of the same context decodes once the caller clears the status.
        stream_builder ok;
        ok.code("100 0110");
        f.data = ok.data();
        f.k.stream = f.data.data();
        f.k.stream_bytes = std::uint32_t(f.data.size());
        f.k.bit_position = 0;
        f.k.status = 0;
        f.k.mb_width_left = 16;
        decode_macroblock_row(f.k);
        EXPECT_EQ(f.k.status, 0);
        EXPECT_EQ(f.k.bit_position, 7u);
    }
}

TEST(block_kernels, chosen_by_the_outputs_block_form_and_the_dc_form)
{
    struct form_case {
        pixel_layout layout;
        std::uint8_t precision;
        block_kernel idct;
        block_kernel fill;
    };
    const form_case cases[] = {
        {layout_uyvy, 0, dequant_idct_block_u8, dc_fill_block_u8_dc11},
        {layout_yuy2, 3, dequant_idct_block_u8, dc_fill_block_u8_dc8},
        {layout_nv12, 0, dequant_idct_block_u8, dc_fill_block_u8_dc11},
        {layout_nv16, 1, dequant_idct_block_u8, dc_fill_block_u8_dc8},
        {layout_nv24, 0, dequant_idct_block_u8, dc_fill_block_u8_dc11},
        {layout_p216, 0, dequant_idct_block_u11, dc_fill_block_u11_dc11},
        {layout_p216, 2, dequant_idct_block_u11, dc_fill_block_u11_dc8},
        {layout_bgra, 0, dequant_idct_block_u11, dc_fill_block_u11_dc11},
        {layout_rgb24, 3, dequant_idct_block_u11, dc_fill_block_u11_dc8},
    };
    for (const form_case& c : cases) {
        kernel_context k{};
        k.layout = c.layout;
        k.dc_precision = c.precision;
        row_context row(k);
        select_block_kernels(row);
        // The processor picks the transform's instruction set, not the output.
        const block_kernel idct = !has_avx2_transforms()          ? c.idct
                                  : c.idct == dequant_idct_block_u8 ? dequant_idct_block_u8_avx2
                                                                    : dequant_idct_block_u11_avx2;
        EXPECT_EQ(row.kernels.idct, idct) << int(c.layout);
        EXPECT_EQ(row.kernels.dc_fill, c.fill) << int(c.layout);
        EXPECT_EQ(row.kernels.dc_y, decode_dc_y);
        EXPECT_EQ(row.kernels.dc_cr, decode_dc_cr);
        EXPECT_EQ(row.kernels.dc_cb, decode_dc_cb);
        EXPECT_EQ(row.kernels.dc_a, decode_dc_a);
        EXPECT_EQ(row.kernels.dc_ac_y, decode_dc_y_then_ac);
        EXPECT_EQ(row.kernels.dc_ac_cb, decode_dc_cb_then_ac);
        EXPECT_EQ(row.kernels.dc_ac_cr, decode_dc_cr_then_ac);
        EXPECT_EQ(row.kernels.dc_ac_a, decode_dc_a_then_ac);
        EXPECT_EQ(row.kernels.alpha_load_row, alpha_runs_load_row);
        EXPECT_EQ(row.kernels.alpha_fill, alpha_runs_fill_block);
        EXPECT_EQ(row.kernels.alpha_clear, alpha_runs_clear_block);
        EXPECT_EQ(row.kernels.alpha_integrate, alpha_runs_integrate_block);
    }
}

}  // namespace
}  // namespace vantrel
