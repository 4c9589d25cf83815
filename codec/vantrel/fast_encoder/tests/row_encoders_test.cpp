#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "codec/vantrel/bitstream/block_coder.h"
#include "codec/vantrel/fast_encoder/row_encoders.h"
#include "codec/vantrel/frame/kernel_context.h"

namespace vantrel {
namespace {

std::string bits(const std::vector<std::uint8_t>& buffer, std::size_t from, std::size_t to)
{
    std::string s;
    for (std::size_t p = from; p < to; ++p) s += ((buffer[p / 8] >> (p % 8)) & 1) ? '1' : '0';
    return s;
}

std::string repeat(const std::string& s, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// A mid-grey UYVY strip and a context for the dense syntax.
struct dense_fixture : testing::Test {
    std::vector<std::uint8_t> picture = std::vector<std::uint8_t>(16 * 2 * 48, 128);
    std::vector<std::uint8_t> out = std::vector<std::uint8_t>(256, 0xFF);
    alignas(16) std::vector<std::int16_t> records = std::vector<std::int16_t>(64 * 6 * 3 * 2, 7);
    std::unique_ptr<kernel_context> k = std::make_unique<kernel_context>();

    void start(std::int16_t width, std::uint32_t bit_pos)
    {
        k->quant.fill(32767);
        k->layout = layout_uyvy;
        k->mode = 0;
        k->plane0 = picture.data();
        k->stride0 = 2 * 48;
        k->stream = out.data();
        k->stream_bytes = std::uint32_t(out.size());
        k->bit_position = bit_pos;
        k->mb_width_left = width;
        k->mb_rows = 16;
    }
};

// An empty 4:2:0 macroblock in the dense syntax: four luma blocks 100 0110,
// two chroma blocks 00 0110.
const std::string grey_macroblock = repeat("1000110", 4) + repeat("000110", 2);

TEST_F(dense_fixture, RowsOfWholeAndEdgeMacroblocks)
{
    for (auto [width, macroblocks] : {std::pair{48, 3}, {40, 3}, {5, 1}, {32, 2}}) {
        std::fill(out.begin(), out.end(), 0xFF);
        start(std::int16_t(width), 13);
        encode_macroblock_row_kernels(*k);
        ASSERT_EQ(k->status, 0);
        EXPECT_EQ(k->bit_position, 13u + 40u * std::uint32_t(macroblocks)) << width;
        EXPECT_EQ(bits(out, 0, 13), std::string(13, '1'));  // what the stream held stays
        EXPECT_EQ(bits(out, 13, k->bit_position), repeat(grey_macroblock, macroblocks)) << width;
        EXPECT_EQ(k->mb_width_left, width % 16);
        EXPECT_EQ(k->plane0, picture.data() + 32 * macroblocks);
    }
    // Nothing to code: no bits, the position and cursor unchanged.
    start(0, 21);
    encode_macroblock_row_kernels(*k);
    EXPECT_EQ(k->bit_position, 21u);
    EXPECT_EQ(k->status, 0);
}

TEST_F(dense_fixture, ReferenceRecordsRunOnFromRowToRow)
{
    k->keep_reference = 1;
    k->coef_ref = reinterpret_cast<std::uint8_t*>(records.data());
    k->coef_ref_bytes = std::uint32_t(records.size() * 2);
    start(48, 0);
    encode_macroblock_row_kernels(*k);
    // Six records a macroblock, each the block's quantised coefficients.
    EXPECT_EQ(k->coef_ref, reinterpret_cast<std::uint8_t*>(records.data() + 64 * 18));
    EXPECT_EQ(records[0], 1024);
    EXPECT_EQ(records[1], 0);
    EXPECT_EQ(records[64 * 18], 7);
    // Coded against them, the same row has nothing but its DC differences.
    k->code_delta = 1;
    k->coef_ref = reinterpret_cast<std::uint8_t*>(records.data());
    k->coef_ref_bytes = std::uint32_t(records.size() * 2);
    start(48, 0);
    encode_macroblock_row_kernels(*k);
    // Every DC difference is 0 - 0 after the first block's 1024 - 0.
    EXPECT_EQ(k->status, 0);
    EXPECT_EQ(k->coder_status, 0);
    EXPECT_EQ(records[0], 1024);
    // A row whose records run out raises the reference status.
    k->coef_ref = reinterpret_cast<std::uint8_t*>(records.data());
    k->coef_ref_bytes = 128 * 5;
    start(16, 0);
    encode_macroblock_row_kernels(*k);
    EXPECT_EQ(k->coder_status, e_status_reference);
}

TEST_F(dense_fixture, ModesAndLayoutsWithoutCodersAndFullOutputsFail)
{
    for (std::uint8_t mode : {6, 8, 10}) {
        start(16, 0);
        k->mode = mode;
        std::fill(out.begin(), out.end(), 0xA5);
        encode_macroblock_row_kernels(*k);
        EXPECT_NE(k->status, 0) << int(mode);
        EXPECT_EQ(out[0], 0xA5);
        k->status = 0;
    }
    for (pixel_layout layout : {pixel_layout(1), layout_nv12, pixel_layout(18), pixel_layout(20)}) {
        start(16, 0);
        k->layout = layout;
        encode_macroblock_row_kernels(*k);
        EXPECT_NE(k->status, 0) << int(layout);
        k->status = 0;
    }
    // Four bytes cannot hold a 40-bit macroblock: the row fails and nothing
    // past the four bytes is written.
    start(16, 0);
    k->stream_bytes = 4;
    std::fill(out.begin(), out.end(), 0xA5);
    encode_macroblock_row_kernels(*k);
    EXPECT_NE(k->status, 0);
    for (std::size_t i = 4; i < out.size(); ++i) ASSERT_EQ(out[i], 0xA5) << i;
}

}  // namespace
}  // namespace vantrel
