#pragma once
// The two macroblock loops every row decoder ends in, written once over the
// mode's family (row_family.h): the skip syntax of row frames and the plain
// syntax in which every macroblock is coded in full.
//
// Skip syntax, per row: a run (escapes of 31, then one skip code) of flat
// macroblocks, then, unless the run finished the row, one coded macroblock:
// a flag bit (1: every block coded in full; 0: each block has a prefix, 0
// full, 10 flat at its predictor, 11 DC only), the colour blocks, and in the
// modes with alpha an alpha flag bit (1: flat alpha; 0: the alpha codes, the
// alpha blocks taking prefixes as the colour blocks do). Plain syntax: every
// macroblock is its colour blocks in full, then its alpha codes.
//
// Every fault ends the row with a status bit and nothing written after it: a
// skip run longer than the macroblocks the row has left (so no flat writer is
// asked for more than the row), a bad AC code or scan overrun from the AC
// decoder, an alpha overrun, and codes that pass the end of the row's data.
// A row that decodes leaves the reader just after its last code.
//
// `Codes` supplies the two block decoders the loops call directly:
// `static void ac(row_context&, std::int16_t* block)` (after a DC-then-AC
// kernel; leaves scan_position at 1 when no coefficient was coded) and
// `static void alpha_half(row_context&, std::uint8_t* half)` (one 16 x 8 half
// of run-coded alpha). Everything else goes through row.kernels.
#include <cstdint>

#include "codec/vantrel/decoder/kernel_set.h"
#include "codec/vantrel/rows/row_family.h"
#include "codec/vantrel/rows/skip_code_table.h"

namespace vantrel::row_loops {

inline constexpr dc_kernel kernel_set::*dc_only_of[4] = {&kernel_set::dc_y, &kernel_set::dc_cb, &kernel_set::dc_cr,
                                                         &kernel_set::dc_a};
inline constexpr dc_kernel kernel_set::*dc_then_ac_of[4] = {&kernel_set::dc_ac_y, &kernel_set::dc_ac_cb,
                                                            &kernel_set::dc_ac_cr, &kernel_set::dc_ac_a};

// True once the row has failed; codes past the data fail it here.
inline bool stopped(row_context& row)
{
    if (row.bits.past_end()) row.fail(e_decode_stream_end);
    return row.failed();
}

template <class Codes>
inline void full_block(row_context& row, const row_block& b)
{
    std::int16_t* block = block_at(row.k, b.position);
    (row.kernels.*dc_then_ac_of[b.component])(row, block);
    Codes::ac(row, block);
    if (row.failed()) return;
    if (row.scan_position == 1) row.kernels.dc_fill(row, block);
    else row.kernels.idct(row, block);
}

// A block of a macroblock whose flag asked for prefixes.
template <class Codes>
inline void prefixed_block(row_context& row, const row_block& b)
{
    if (row.bits.read(1) == 0) return full_block<Codes>(row, b);
    std::int16_t* block = block_at(row.k, b.position);
    if (row.bits.read(1) != 0) (row.kernels.*dc_only_of[b.component])(row, block);  // 11: DC only
    else block[0] = static_cast<std::int16_t>(row.k.dc_predictors[b.component]);     // 10: flat at the predictor
    row.kernels.dc_fill(row, block);
}

template <class Codes, bool Skip>
inline bool blocks(row_context& row, const row_block* first, unsigned count, bool every_full)
{
    for (unsigned i = 0; i < count; ++i) {
        if (!Skip || every_full) full_block<Codes>(row, first[i]);
        else prefixed_block<Codes>(row, first[i]);
        if (stopped(row)) return false;
    }
    return true;
}

// One coded macroblock, up to its writers.
template <const row_family& F, class Codes, bool Skip>
inline bool coded_macroblock(row_context& row)
{
    bool every_full = true;
    if constexpr (Skip) every_full = row.bits.read(1) != 0;
    if (!blocks<Codes, Skip>(row, F.colour.data(), F.colour_count, every_full)) return false;
    if constexpr (F.alpha == e_row_alpha::none) {
        return true;
    } else {
        if constexpr (Skip) {
            if (row.bits.read(1) != 0) {
                row.kernels.flat_alpha(row.k);
                return !stopped(row);
            }
        }
        if constexpr (F.alpha == e_row_alpha::runs) {
            Codes::alpha_half(row, row.k.alpha_buffer.data());
            if (stopped(row)) return false;
            Codes::alpha_half(row, row.k.alpha_buffer.data() + 128);
            return !stopped(row);
        } else {
            return blocks<Codes, Skip>(row, alpha_block_order.data(), 4, every_full);
        }
    }
}

// Stores the coded macroblock; false when it was the right-edge one.
inline bool write_coded(row_context& row)
{
    kernel_context& k = row.k;
    if (k.mb_width_left >= 16) {
        row.kernels.write_mb(k);
        row.kernels.write_alpha(k);
        k.mb_width_left = static_cast<std::int16_t>(k.mb_width_left - 16);
        return true;
    }
    row.kernels.write_mb_edge(k);
    row.kernels.write_alpha_edge(k);
    return false;
}

// Flat macroblocks of a run; a run past the row's end fails it unwritten.
inline bool flat_run(row_context& row, unsigned run)
{
    kernel_context& k = row.k;
    const int width = k.mb_width_left;
    const unsigned left = width > 0 ? static_cast<unsigned>(width + 15) / 16 : 0;
    if (run > left) {
        row.fail(e_decode_bad_row);
        return false;
    }
    if (run == 0) return true;
    row.kernels.flat_mb(k, static_cast<int>(run));
    // The writers count the width down too; the row's own count is what
    // ends it.
    k.mb_width_left = static_cast<std::int16_t>(width - 16 * static_cast<int>(run));
    return true;
}

template <const row_family& F, class Codes>
void skip_syntax_row(row_context& row)
{
    kernel_context& k = row.k;
    while (k.mb_width_left > 0) {
        while (row.bits.peek(skip_escape_bits) == 0) {
            row.bits.consume(skip_escape_bits);
            if (!flat_run(row, skip_escape_run) || stopped(row)) return;
        }
        const std::uint16_t code = mb_skip_code_table[row.bits.peek(9)];
        row.bits.consume(code & 0xFFu);
        if (!flat_run(row, code >> 8u) || stopped(row)) return;
        if (k.mb_width_left <= 0) return;
        if (!coded_macroblock<F, Codes, true>(row) || !write_coded(row)) return;
    }
}

template <const row_family& F, class Codes>
void plain_syntax_row(row_context& row)
{
    while (row.k.mb_width_left > 0) {
        if (!coded_macroblock<F, Codes, false>(row) || !write_coded(row)) return;
    }
}

// The loop of the context's syntax.
template <const row_family& F, class Codes>
void macroblock_row(row_context& row)
{
    if (row.k.mb_skip_syntax != 0) skip_syntax_row<F, Codes>(row);
    else plain_syntax_row<F, Codes>(row);
}

}  // namespace vantrel::row_loops
