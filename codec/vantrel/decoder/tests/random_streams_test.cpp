// Arbitrary bytes through every bit-reading kernel: each call returns, stays
// inside its block and inside the data, and a failed row says so.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <random>
#include <vector>

#include "codec/vantrel/decoder/ac_decoder.h"
#include "codec/vantrel/decoder/alpha_runs.h"
#include "codec/vantrel/decoder/coefficient_decoders.h"
#include "codec/vantrel/decoder/dc_decoders.h"
#include "codec/vantrel/decoder/macroblock_row_entry.h"

namespace vantrel {
namespace {

// Random bytes, biased towards zero bits (long codes, escapes, twelve zeros).
std::vector<std::uint8_t> random_bytes(std::mt19937& rng, std::size_t n)
{
    std::vector<std::uint8_t> d(n);
    const unsigned bias = rng() % 4;
    for (auto& b : d) {
        b = std::uint8_t(rng());
        for (unsigned i = 0; i < bias; ++i) b &= std::uint8_t(rng());
    }
    return d;
}

TEST(random_streams, kernels_return_inside_their_blocks_and_data)
{
    std::mt19937 rng(2024);
    for (int trial = 0; trial < 3000; ++trial) {
        // The data sits at the end of its own allocation, so a read past it
        // is a fault the address checker reports.
        const auto bytes = random_bytes(rng, 1 + rng() % 200);
        std::unique_ptr<std::uint8_t[]> owned(new std::uint8_t[bytes.size()]);
        std::copy(bytes.begin(), bytes.end(), owned.get());
        kernel_context k{};
        row_context row(k);
        k.alpha_row.fill(255);
        select_block_kernels(row);
        row.bits.load(owned.get(), std::uint32_t(bytes.size()), rng() % 8);
        struct alignas(16) guarded {
            std::array<std::uint8_t, 32> before;
            std::array<std::int16_t, 64> block;
            std::array<std::uint8_t, 32> after;
        } g;
        g.before.fill(0xA5);
        g.after.fill(0xA5);
        // At most one step per bit of data before the row fails or the data ends.
        for (std::size_t step = 0; step <= bytes.size() * 8 && !row.failed(); ++step) {
            switch (step % 3) {
            case 0:
                row.kernels.dc_ac_cb(row, g.block.data());
                decode_ac_coefficients(row, g.block.data());
                break;
            case 1: decode_alpha_block_runs(row, reinterpret_cast<std::uint8_t*>(g.block.data())); break;
            default: row.kernels.dc_y(row, g.block.data()); break;
            }
            if (row.bits.past_end()) break;
        }
        EXPECT_TRUE(row.failed() || row.bits.past_end() || row.bits.position() <= bytes.size() * 8);
        for (auto b : g.before) ASSERT_EQ(b, 0xA5);
        for (auto b : g.after) ASSERT_EQ(b, 0xA5);

        bit_reader in(std::span<const std::uint8_t>(owned.get(), bytes.size()));
        macroblock_blocks blocks;
        int macroblocks = 0;
        while (macroblock_coefficient_decoder_5(in, blocks)) ASSERT_LT(++macroblocks, 2000);
        EXPECT_TRUE(in.error);
        EXPECT_LE(in.bit_position, bytes.size() * 8);
    }
}

}  // namespace
}  // namespace vantrel
