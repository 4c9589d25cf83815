/*
 * Rebuilds 16x8 alpha blocks from coded differences, each line predicted from the one above. A
 * block either repeats the running row or is cleared, filled with differences and then integrated
 * downward, which saves its last line as the running row of the next block. A failed block returns
 * before the integration, so the running row is not advanced.
 */
#include "codec/vantrel/decoder/alpha_runs.h"

#include <cstring>

#include "codec/vantrel/bitstream/code_tables.h"

namespace vantrel {

void alpha_runs_load_row(row_context& row, std::uint8_t*) { row.working_row = row.k.alpha_row; }

void alpha_runs_fill_block(row_context& row, std::uint8_t* block)
{
    for (int r = 0; r < 8; ++r) std::memcpy(block + 16 * r, row.working_row.data(), 16);
}

void alpha_runs_clear_block(row_context&, std::uint8_t* block) { std::memset(block, 0, 128); }

void alpha_runs_integrate_block(row_context& row, std::uint8_t* block)
{
    auto& w = row.working_row;
    for (int r = 0; r < 8; ++r) {
        std::uint8_t* line = block + 16 * r;
        // `w` moves down with the block, so the next line is predicted from this one. The result
        // wraps at 8 bits: 200 above and a difference byte of 255 (-1) give 201.
        for (int x = 0; x < 16; ++x) line[x] = w[x] = std::uint8_t(w[x] - line[x]);
    }
    row.k.alpha_row = w;
}

bool decode_alpha_block_runs(row_context& row, std::uint8_t* block)
{
    row_bit_reader& bits = row.bits;
    const kernel_set& ks = row.kernels;
    ks.alpha_load_row(row, block);
    if ((bits.peek32() & 7) == alpha_end_code) {  // the block repeats the running row
        bits.consume(alpha_end_length);
        ks.alpha_fill(row, block);
        if (bits.past_end()) {
            row.fail(e_decode_stream_end);
            return false;
        }
        return true;
    }
    ks.alpha_clear(row, block);
    const vlc_tables& tables = codec_tables();
    unsigned p = 0;
    for (;;) {
        // Zero bits past the data decode as run 0 and sample 0, so without this test the loop
        // would go on storing samples.
        if (bits.past_end()) {
            row.fail(e_decode_stream_end);
            return false;
        }
        // The codec's alpha tables take the run code, then the sample code,
        // each by the next 10 bits (high byte the bits used).
        const std::uint32_t w = bits.peek32();
        const std::uint16_t run = tables.alpha_run_decode[w & 1023];
        if (run == alpha_end_entry) {
            bits.consume(alpha_end_length);
            break;
        }
        p += run & 0xFF;
        unsigned used = run >> 8;
        const std::uint16_t sample = tables.alpha_value_decode[(w >> used) & 1023];
        const auto diff = std::uint8_t(sample & 0xFF);
        used += sample >> 8;
        // Tested before the store, because a run can add up to 127 to a `p` that may already be
        // 128.
        if (p > 127) {
            row.fail(e_decode_alpha_overrun);
            return false;
        }
        block[p++] = diff;
        bits.consume(used);
    }
    if (bits.past_end()) {
        row.fail(e_decode_stream_end);
        return false;
    }
    ks.alpha_integrate(row, block);
    return true;
}

}  // namespace vantrel
