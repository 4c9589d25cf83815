#include "codec/vantrel/decoder/alpha_runs.h"

#include <cstring>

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
        for (int x = 0; x < 16; ++x) line[x] = w[x] = std::uint8_t(w[x] - line[x]);
    }
    row.k.alpha_row = w;
}

bool decode_alpha_block_runs(row_context& row, std::uint8_t* block)
{
    row_bit_reader& bits = row.bits;
    const kernel_set& ks = row.kernels;
    ks.alpha_load_row(row, block);
    if ((bits.peek32() & 7) == 0b011) {  // 110: the block repeats the running row
        bits.consume(3);
        ks.alpha_fill(row, block);
        if (bits.past_end()) {
            row.fail(e_decode_stream_end);
            return false;
        }
        return true;
    }
    ks.alpha_clear(row, block);
    unsigned p = 0;
    for (;;) {
        if (bits.past_end()) {
            row.fail(e_decode_stream_end);
            return false;
        }
        std::uint32_t w = bits.peek32();
        unsigned used;
        if ((w & 1) == 0) {
            used = 1;
        } else if ((w & 3) == 1) {
            p += ((w >> 2) & 3) + 1;
            used = 4;
        } else if ((w & 7) == 0b011) {
            bits.consume(3);
            break;
        } else {
            p += (w >> 3) & 127;
            used = 10;
        }
        w >>= used;
        std::uint8_t diff;
        switch (w & 3) {
        case 1: diff = 1; used += 2; break;
        case 3: diff = 255; used += 2; break;
        case 2: diff = std::uint8_t(alpha_delta_table[(w >> 2) & 7]); used += 5; break;
        default: diff = std::uint8_t((w >> 2) & 255); used += 10; break;
        }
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
