#pragma once
// The kernels a row decoder chooses at the start of every macroblock row, and
// the state one call of the kernel entry shares between the row decoder and
// those kernels.
//
// Contract of the members (the row decoder calls them for every block):
//  - dc_y, dc_cb, dc_cr, dc_a: a block whose DC alone is coded; decode the DC
//    difference, store the new DC in coefficient 0 and in the component's
//    predictor (kernel_context::dc_predictors), consume the code; coefficients
//    1..63 untouched.
//  - dc_ac_y, dc_ac_cb, dc_ac_cr, dc_ac_a: a block whose AC part follows; clear
//    the block, store the new DC, set scan_position to 1 and leave the DC
//    code's length pending for decode_ac_coefficients.
//  - idct: dequantise with kernel_context::quant and transform in place into
//    samples; dc_fill: fill the block from its coefficient 0 alone.
//  - write_mb / write_mb_edge: store the reconstructed blocks of a full / the
//    right-edge macroblock (only the first mb_width_left pixels of each of the
//    mb_rows lines) and advance plane0 and plane1 by one macroblock.
//  - write_alpha / write_alpha_edge: the same for the alpha plane from
//    kernel_context::alpha_buffer (or opaque), advancing alpha_plane.
//  - flat_mb: `count` (1..31) skipped macroblocks in the colour of the DC
//    predictors (alpha from alpha_row, the alpha predictor, or opaque); each
//    advances the planes and takes 16 from mb_width_left; a macroblock met with
//    mb_width_left below 16 is stored up to the right edge and ends the run.
//  - flat_alpha: the alpha of a coded macroblock whose alpha flag says flat.
//  - alpha_load_row, alpha_fill, alpha_clear, alpha_integrate: the steps of a
//    run-coded 16x8 alpha block on row_context::working_row.
// No member that does not decode bits moves the bit reader. The writers touch
// only kernel_context fields, so they can be driven without a row.
#include <array>
#include <cstdint>

#include "codec/vantrel/decoder/row_bit_reader.h"
#include "codec/vantrel/frame/kernel_context.h"

namespace vantrel {

struct row_context;

using dc_kernel = void (*)(row_context& row, std::int16_t* block);
using block_kernel = void (*)(row_context& row, std::int16_t* block);
using writer_kernel = void (*)(kernel_context& k);
using flat_mb_kernel = void (*)(kernel_context& k, int count);
using alpha_block_kernel = void (*)(row_context& row, std::uint8_t* block);

struct kernel_set {
    // The DC-only group.
    dc_kernel dc_y = nullptr;
    dc_kernel dc_cr = nullptr;
    dc_kernel dc_cb = nullptr;
    dc_kernel dc_a = nullptr;

    flat_mb_kernel flat_mb = nullptr;
    writer_kernel write_mb = nullptr;
    writer_kernel write_mb_edge = nullptr;
    writer_kernel write_alpha = nullptr;
    writer_kernel write_alpha_edge = nullptr;
    writer_kernel flat_alpha = nullptr;  // null in the modes without alpha
    block_kernel idct = nullptr;
    block_kernel dc_fill = nullptr;
    dc_kernel dc_ac_y = nullptr;
    dc_kernel dc_ac_cb = nullptr;
    dc_kernel dc_ac_cr = nullptr;
    dc_kernel dc_ac_a = nullptr;
    alpha_block_kernel alpha_load_row = nullptr;
    alpha_block_kernel alpha_fill = nullptr;
    alpha_block_kernel alpha_clear = nullptr;
    alpha_block_kernel alpha_integrate = nullptr;
};

// Why a row failed; OR-ed into kernel_context::status, which the frame layer
// takes as an error of the row or slice.
enum e_decode_status : std::uint8_t {
    e_decode_bad_code = 0x01,       // twelve zero bits where an AC code starts
    e_decode_scan_overrun = 0x02,   // a run carried the scan position past 63
    e_decode_alpha_overrun = 0x04,  // run-coded alpha addressed a sample past 127
    e_decode_stream_end = 0x08,     // the row's codes ran past its data
    e_decode_bad_row = 0x10,        // the row's layout cannot be decoded (e.g. a skip run past the row)
};

// The state of one call of decode_macroblock_row. The row decoder receives it
// with `bits` loaded, the predictors and alpha row reset, and `kernels` empty;
// it fills the kernel set first.
struct row_context {
    kernel_context& k;
    row_bit_reader bits;
    kernel_set kernels;
    unsigned scan_position = 1;                   // next zigzag position of the AC decoder
    alignas(16) std::array<std::uint8_t, 16> working_row{};  // run-coded alpha

    explicit row_context(kernel_context& block) : k(block) {}

    // Marks the row failed; every later check of `failed` stops the row.
    void fail(std::uint8_t why) { k.status |= why; }
    bool failed() const { return k.status != 0 || bits.error; }
};

// A row decoder: one per mode (KVQ0..KVQ9), reached through the entry's mode table.
using row_decoder = void (*)(row_context& row);

}  // namespace vantrel
