/*
 * Checks the alpha run coder by undoing its output. decode_alpha reads a 16x16 macroblock as two
 * halves of 128 vertical differences, rebuilds each row from the one above and hands the last row
 * on as the running row. The tests pin down the shortest output, a round trip of 40 macroblocks in
 * one stream, and the result when the room runs out.
 */
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "codec/vantrel/bitstream/bit_reader.h"
#include "codec/vantrel/bitstream/code_tables.h"
#include "codec/vantrel/encoder/alpha_run_coder.h"

namespace vantrel {
namespace {

// Decodes the two halves with the 10-bit decode tables.
std::vector<std::uint8_t> decode_alpha(bit_reader& r, std::uint8_t* running) {
    const vlc_tables& t = codec_tables();
    std::vector<std::uint8_t> alpha(256);
    for (int half = 0; half < 2; ++half) {
        std::uint8_t diff[128] = {};
        unsigned position = 0;
        for (;;) {
            // Table entries hold the code length in the high byte and the decoded run or value in
            // the low byte. The end entry is a marker without that split, so its three bits are
            // skipped by hand.
            const std::uint16_t run = t.alpha_run_decode[r.peek(10)];
            if (run == alpha_end_entry) {
                r.skip(3);
                break;
            }
            r.skip(run >> 8);
            position += run & 0xFF;
            const std::uint16_t value = t.alpha_value_decode[r.peek(10)];
            r.skip(value >> 8);
            // A run past the half or an exhausted reader gives an empty vector, which the caller's
            // size check catches. The check must come before the write, or position could index
            // past diff.
            if (position >= 128 || !r.ok()) return {};
            diff[position++] = static_cast<std::uint8_t>(value & 0xFF);
        }
        for (int i = 0; i < 128; ++i) {
            const std::uint8_t above = i < 16 ? running[i] : alpha[(8 * half + i / 16 - 1) * 16 + i % 16];
            // Differences are above minus current, modulo 256: a 255 below a 0 is coded as 0 - 255
            // = 1, and 0 - 1 gives 255 back.
            alpha[(8 * half + i / 16) * 16 + i % 16] = static_cast<std::uint8_t>(above - diff[i]);
        }
        std::copy(alpha.begin() + (8 * half + 7) * 16, alpha.begin() + (8 * half + 8) * 16, running);
    }
    return alpha;
}

TEST(AlphaRunCoder, HalvesThatRepeatTheRunningRowAreTheEndCodeAlone) {
    std::vector<std::uint8_t> alpha(256, 255), out(8, 0);
    std::uint8_t running[16];
    std::fill(running, running + 16, 255);
    bit_writer w(out);
    ASSERT_TRUE(vlc_write_alpha_buffer(w, alpha.data(), 16, running));
    EXPECT_EQ(w.bit_position, 6u);
    EXPECT_EQ(out[0], 0x1B);  // 110 110
}

TEST(AlphaRunCoder, ReadsBackThroughTheDecodeTablesAndCarriesTheRunningRow) {
    std::mt19937 rng(29);
    std::uint8_t enc_row[16], dec_row[16];
    std::fill(enc_row, enc_row + 16, 255);
    std::fill(dec_row, dec_row + 16, 255);
    std::vector<std::uint8_t> out(8192, 0);
    bit_writer w(out);
    std::vector<std::vector<std::uint8_t>> pictures;
    for (int mb = 0; mb < 40; ++mb) {
        // Flat areas, soft edges, noise and long zero runs.
        std::vector<std::uint8_t> alpha(32 * 16);
        const int kind = mb % 4;
        for (int i = 0; i < 256; ++i) {
            const int x = i % 16, y = i / 16;
            // Pictures use a stride of 32, unlike the decoder's 16. The lone 7 is at row 12,
            // column 8, so 72 zero differences precede it in the second half; it makes two nonzero
            // ones, 249 there and 7 a row below.
            alpha[(i / 16) * 32 + i % 16] = static_cast<std::uint8_t>(
                kind == 0 ? 255 : kind == 1 ? (x * 16 + y) : kind == 2 ? rng() : (i == 200 ? 7 : 0));
        }
        pictures.push_back(alpha);
        ASSERT_TRUE(vlc_write_alpha_buffer(w, alpha.data(), 32, enc_row));
    }
    bit_reader r(std::span<const std::uint8_t>(out.data(), w.byte_length()));
    for (const auto& alpha : pictures) {
        const auto decoded = decode_alpha(r, dec_row);
        ASSERT_EQ(decoded.size(), 256u);
        for (int i = 0; i < 256; ++i) ASSERT_EQ(decoded[i], alpha[(i / 16) * 32 + i % 16]) << i;
    }
    EXPECT_TRUE(std::equal(enc_row, enc_row + 16, dec_row));
    EXPECT_TRUE(std::equal(enc_row, enc_row + 16, pictures.back().begin() + 15 * 32));
    EXPECT_EQ(r.bit_position, w.bit_position);
}

TEST(AlphaRunCoder, FullOutputIsReported) {
    std::vector<std::uint8_t> alpha(256), out(64, 0xEE);
    // Rows step by 16 * 37 = 80 modulo 256, so 255 of the 256 differences are nonzero and their
    // run and value codes cannot fit in 256 bits.
    for (std::size_t i = 0; i < alpha.size(); ++i) alpha[i] = static_cast<std::uint8_t>(i * 37);
    std::uint8_t running[16] = {};
    bit_writer w(std::span<std::uint8_t>(out.data(), 32));
    EXPECT_FALSE(vlc_write_alpha_buffer(w, alpha.data(), 16, running));
    for (std::size_t i = 32; i < out.size(); ++i) EXPECT_EQ(out[i], 0xEE);
}

}  // namespace
}  // namespace vantrel
