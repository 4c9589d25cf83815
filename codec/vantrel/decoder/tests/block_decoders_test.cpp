// The DC and AC decoders of the kernel path: size codes and their extra bits,
// the run/level codes against the encoder's block coder, and the streams that
// must fail the row instead of leaving the block.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <random>
#include <vector>

#include "codec/vantrel/bitstream/bit_writer.h"
#include "codec/vantrel/bitstream/block_coder.h"
#include "codec/vantrel/bitstream/code_tables.h"
#include "codec/vantrel/bitstream/zigzag.h"
#include "codec/vantrel/decoder/ac_decoder.h"
#include "codec/vantrel/decoder/dc_decoders.h"
#include "codec/vantrel/decoder/tests/stream_builder.h"

namespace vantrel {
namespace {

using test::stream_builder;

// A row over `data` (kept alive by the caller) with the predictors at `pred`.
struct row_fixture {
    kernel_context k{};
    row_context row{k};
    explicit row_fixture(const std::vector<std::uint8_t>& data, std::uint32_t bit_pos = 0, std::uint16_t pred = 1024)
    {
        k.dc_predictors.fill(pred);
        row.bits.load(data.data(), std::uint32_t(data.size()), bit_pos);
    }
};

struct dc_case {
    const char* code;
    std::uint32_t extra;
    unsigned extra_bits;
    bool chroma;
    int difference;
    unsigned total;
};

const dc_case dc_cases[] = {
    {"100", 0, 0, false, 0, 3},
    {"00", 0, 0, true, 0, 2},
    {"111111111", 0x7FF, 11, false, 2047, 20},
    {"111111111", 0, 11, false, -2047, 20},
    {"1111111111", 0x7FF, 11, true, 2047, 21},
    {"00", 1, 1, false, 1, 3},
    {"00", 0, 1, false, -1, 3},
    {"01", 1, 2, false, -2, 4},  // extra bits 1, 0: the first is the least significant
    {"110", 2, 3, true, -5, 6},
};

TEST(dc_decoders, size_codes_and_extra_bits_give_the_difference)
{
    for (const dc_case& c : dc_cases) {
        stream_builder s;
        s.code(c.code).field(c.extra, c.extra_bits).code("1011");
        const auto data = s.data(4);
        unsigned total = 0;
        const auto& table = c.chroma ? dc_chroma_code_table() : dc_luma_code_table();
        std::uint32_t w;
        std::memcpy(&w, data.data(), 4);
        EXPECT_EQ(decode_dc_difference(table, w, total), c.difference) << c.code;
        EXPECT_EQ(total, c.total) << c.code;
    }
}

TEST(dc_decoders, dc_only_consumes_and_keeps_the_ac_part)
{
    stream_builder s;
    s.code("01").field(1, 2).code("1110").field(0, 5);  // luma d = -2, then size 5 luma d = -31
    const auto data = s.data();
    row_fixture f(data);
    std::array<std::int16_t, 64> block;
    block.fill(77);
    decode_dc_y(f.row, block.data());
    EXPECT_EQ(block[0], 1026);
    EXPECT_EQ(f.k.dc_predictors[0], 1026);
    EXPECT_EQ(f.row.bits.position(), 4u);
    for (int i = 1; i < 64; ++i) ASSERT_EQ(block[i], 77);
    decode_dc_a(f.row, block.data());  // alpha uses the luma codes and its own predictor
    EXPECT_EQ(block[0], 1024 + 31);
    EXPECT_EQ(f.k.dc_predictors[3], 1024 + 31);
    EXPECT_EQ(f.k.dc_predictors[0], 1026);
    EXPECT_EQ(f.k.dc_predictors[1], 1024);
    EXPECT_EQ(f.row.bits.position(), 13u);
}

TEST(dc_decoders, dc_then_ac_clears_the_block_and_leaves_the_code_pending)
{
    stream_builder s;
    s.code("110").field(0b101, 3).code("0110");  // chroma size 3, v = 5: d = 5
    const auto data = s.data();
    for (int cr = 0; cr < 2; ++cr) {
        row_fixture f(data, 0, 100);
        std::array<std::int16_t, 64> block;
        block.fill(-3);
        f.row.scan_position = 9;
        (cr ? decode_dc_cr_then_ac : decode_dc_cb_then_ac)(f.row, block.data());
        EXPECT_EQ(block[0], 95);
        EXPECT_EQ(f.k.dc_predictors[cr ? 2 : 1], 95);
        EXPECT_EQ(f.k.dc_predictors[cr ? 1 : 2], 100);
        for (int i = 1; i < 64; ++i) ASSERT_EQ(block[i], 0);
        EXPECT_EQ(f.row.bits.position(), 0u);
        EXPECT_EQ(f.row.bits.pending, 6);
        EXPECT_EQ(f.row.scan_position, 1u);
        // End of block first: nothing stored, scan position still 1, 4 bits past the pending ones.
        EXPECT_TRUE(decode_ac_coefficients(f.row, block.data()));
        EXPECT_EQ(f.row.scan_position, 1u);
        EXPECT_EQ(f.row.bits.position(), 10u);
        EXPECT_EQ(f.row.bits.pending, 0);
    }
}

// Decodes one luma block from `s` (its DC code first); the coefficients in raster order.
struct decoded {
    std::array<std::int16_t, 64> block{};
    unsigned scan_position = 0;
    std::uint64_t end = 0;
    bool ok = false;
    std::uint8_t status = 0;
};

decoded decode_luma(const stream_builder& s, std::size_t pad = 0)
{
    const auto data = s.data(pad);
    row_fixture f(data);
    decoded d;
    decode_dc_y_then_ac(f.row, d.block.data());
    d.ok = decode_ac_coefficients(f.row, d.block.data());
    d.scan_position = f.row.scan_position;
    d.end = f.row.bits.position();
    d.status = f.k.status;
    return d;
}

TEST(ac_decoder, codes_of_the_code_set_and_escapes)
{
    {   // 10s 10s 10s 10s: four coefficients in one lookup
        stream_builder s;
        s.code("100").code("100 101 100 101 0110");
        const auto d = decode_luma(s);
        ASSERT_TRUE(d.ok);
        EXPECT_EQ(d.block[zigzag_order[1]], 1);
        EXPECT_EQ(d.block[zigzag_order[2]], -1);
        EXPECT_EQ(d.block[zigzag_order[3]], 1);
        EXPECT_EQ(d.block[zigzag_order[4]], -1);
        EXPECT_EQ(d.scan_position, 5u);
        EXPECT_EQ(d.end, 3u + 12 + 4);
    }
    {   // a 17-bit word: run 1 level 18, negative; then a word outside the base set: run 2 level -6
        stream_builder s;
        s.code("100").code("0000 0000 0001 0000 1").code("0000 0001 1000 1").code("0110");
        const auto d = decode_luma(s);
        ASSERT_TRUE(d.ok);
        EXPECT_EQ(d.block[zigzag_order[2]], -18);
        EXPECT_EQ(d.block[zigzag_order[5]], -6);
        EXPECT_EQ(d.scan_position, 6u);
        EXPECT_EQ(d.end, 3u + 17 + 13 + 4);
    }
    {   // escapes: run 5 field 0, field 4095, field 2048 (a stored 0 that still moves on)
        stream_builder s;
        s.code("100");
        s.code("000001").field(5, 6).field(0, 12);
        s.code("000001").code("100000").field(4095, 12);  // run bits 1,0,0,0,0,0: run 1
        s.code("000001").field(0, 6).field(2048, 12);
        s.code("0110");
        const auto d = decode_luma(s);
        ASSERT_TRUE(d.ok);
        EXPECT_EQ(d.block[zigzag_order[6]], -2048);
        EXPECT_EQ(d.block[zigzag_order[8]], 2047);
        EXPECT_EQ(d.block[zigzag_order[9]], 0);
        EXPECT_EQ(d.scan_position, 10u);
    }
    {   // a run that ends exactly at 63
        stream_builder s;
        s.code("100").code("000001").field(62, 6).field(2049, 12).code("0110");
        const auto d = decode_luma(s);
        ASSERT_TRUE(d.ok);
        EXPECT_EQ(d.block[63], 1);
        EXPECT_EQ(d.scan_position, 64u);
    }
}

TEST(ac_decoder, damaged_blocks_fail_the_row_inside_the_block)
{
    struct bad_case {
        const char* name;
        stream_builder stream;
        std::uint8_t status;
    };
    std::vector<bad_case> cases;
    {
        stream_builder s;
        s.code("100").code("100").code("0000 0000 0000").code("1111 1111 0110");
        cases.push_back({"twelve zero bits", s, e_decode_bad_code});
    }
    {
        stream_builder s;
        s.code("100").code("100").code("000001").field(63, 6).field(2049, 12).code("0110");
        cases.push_back({"run past 63", s, e_decode_scan_overrun});
    }
    {
        stream_builder s;  // escapes that never end: the 64th coefficient has no place
        s.code("100");
        for (int i = 0; i < 80; ++i) s.code("000001").field(0, 6).field(2049, 12);
        cases.push_back({"endless escapes", s, e_decode_scan_overrun});
    }
    {
        stream_builder s;  // the data stops inside the block: zero bits are not read as codes
        s.code("100").code("100 100 1110 0");
        cases.push_back({"data ends", s, e_decode_bad_code});
    }
    {
        stream_builder s;  // the end code's bits lie past the data
        s.code("100").code("100").code("01");
        cases.push_back({"end code cut", s, std::uint8_t(e_decode_stream_end | e_decode_bad_code)});
    }
    for (const auto& c : cases) {
        const auto d = decode_luma(c.stream);
        EXPECT_FALSE(d.ok) << c.name;
        EXPECT_NE(d.status & c.status, 0) << c.name << " status " << int(d.status);
    }
}

TEST(ac_decoder, decodes_exactly_what_the_block_coder_wrote)
{
    // Many blocks in one stream, started at every bit offset of a window, so
    // that codes straddle every refill position.
    std::mt19937 rng(11);
    const vlc_tables& tables = codec_tables();
    constexpr int blocks = 300;
    std::vector<std::array<std::int16_t, 64>> scans(blocks);
    std::vector<bool> chroma(blocks);
    for (int b = 0; b < blocks; ++b) {
        auto& scan = scans[b];
        scan.fill(0);
        chroma[b] = rng() % 2;
        scan[0] = std::int16_t(std::uniform_int_distribution<int>(-2047, 2047)(rng) >> (rng() % 11));
        const int kind = b % 4;  // empty, sparse, dense, extreme
        const int count = kind == 0 ? 0 : kind == 1 ? 4 : kind == 2 ? 63 : 10;
        for (int i = 0; i < count; ++i) {
            const int pos = kind == 2 ? 1 + i : std::uniform_int_distribution<int>(1, 63)(rng);
            int level = kind == 3 ? std::uniform_int_distribution<int>(-2048, 2047)(rng)
                                  : std::uniform_int_distribution<int>(-40, 40)(rng);
            scan[pos] = std::int16_t(level);
        }
    }
    for (std::uint32_t start : {0u, 1u, 7u, 13u, 31u, 64u, 97u, 98u, 99u, 127u}) {
        std::vector<std::uint8_t> out(64 * 1024);
        bit_writer w(out, start);
        auto coded = scans;
        for (int b = 0; b < blocks; ++b) write_block_codes(w, coded[b].data(), chroma[b], tables);
        ASSERT_TRUE(w.ok());
        out.resize(w.byte_length());
        row_fixture f(out, start, 0);
        for (int b = 0; b < blocks; ++b) {
            std::array<std::int16_t, 64> block;
            const std::int16_t before = std::int16_t(f.k.dc_predictors[chroma[b] ? 1 : 0]);
            (chroma[b] ? decode_dc_cb_then_ac : decode_dc_y_then_ac)(f.row, block.data());
            ASSERT_TRUE(decode_ac_coefficients(f.row, block.data())) << "block " << b << " start " << start;
            EXPECT_EQ(block[0], std::int16_t(before - coded[b][0])) << b;
            for (int k = 1; k < 64; ++k) ASSERT_EQ(block[zigzag_order[k]], coded[b][k]) << "block " << b << " pos " << k;
        }
        EXPECT_EQ(f.row.bits.position(), w.bit_position);
        EXPECT_LT(f.row.bits.bit_count, 8u);
    }
}

TEST(ac_decoder, every_twelve_bit_prefix_but_twelve_zeros_begins_a_code)
{
    const ac_code_table& t = ac_decode_table();
    EXPECT_EQ(t.first[0].length, ac_kind_invalid);
    for (unsigned i = 1; i < 4096; ++i) ASSERT_NE(t.first[i].length, ac_kind_invalid) << i;
}

// The AC loop's own reader sees the bits the row reader sees, at every start
// bit and through the end of the data, where both read zero bits; data at the
// end of its own allocation makes a load past it a fault the address checker
// reports.
TEST(ac_decoder, block_reader_reads_the_row_readers_bits_up_to_and_past_the_end)
{
    std::mt19937 rng(5);
    for (std::uint32_t size = 0; size <= 40; ++size) {
        std::unique_ptr<std::uint8_t[]> data(new std::uint8_t[size ? size : 1]);
        for (std::uint32_t i = 0; i < size; ++i) data[i] = std::uint8_t(rng());
        for (std::uint32_t start = 0; start < 24; ++start) {
            row_bit_reader row;
            row.load(data.get(), size, start);
            block_bit_reader block(data.get(), size, start);
            while (!row.past_end()) {
                ASSERT_EQ(block.position(), row.position()) << size << " " << start;
                ASSERT_FALSE(block.past_end());
                // A step of the loop looks at 24 bits at most.
                ASSERT_EQ(block.peek32() & 0xFFFFFF, row.peek32() & 0xFFFFFF) << size << " " << start;
                const unsigned n = 1 + rng() % 24;
                row.consume(n);
                block.consume(n);
            }
            EXPECT_TRUE(block.past_end());
            EXPECT_EQ(block.peek32(), 0u);
        }
    }
}

}  // namespace
}  // namespace vantrel
