#pragma once
// The one entry into the fast decoder: one call per macroblock row (or
// right-edge column piece of a row) of a slice, with the same kernel_context
// for every row of the slice.
//
// Before a call the caller sets stream, stream_bytes (the bytes of the row or
// slice that may be read), bit_position, dc_precision, quant, mode, layout,
// bt709, mb_skip_syntax, the planes with their strides, mb_width_left and
// mb_rows. After it bit_position is just past the row's last bit, and status
// is nonzero when the row could not be decoded (e_decode_status): the caller
// then treats the row or slice as failed. The entry always returns.
#include <cstdint>

#include "codec/vantrel/decoder/kernel_set.h"
#include "codec/vantrel/frame/kernel_context.h"

namespace vantrel {

void decode_macroblock_row(kernel_context& k);

// The empty kernels: the mode table's entry for modes without a row decoder,
// and the alpha writer of outputs without an alpha plane.
void kernel_nop(row_context& row);
void kernel_nop(kernel_context& k);

// The 16-entry mode table, indexed by the mode digit's low four bits. Modes
// 6, 8 and 10..15 hold kernel_nop. The row decoders install theirs at load
// time, before any decoding starts; a null decoder restores kernel_nop.
void install_row_decoder(unsigned mode, row_decoder decoder);
row_decoder row_decoder_of(unsigned mode);

// Steps 2 and 3 of every call, exposed for the row decoders' tests: the DC
// predictors' reset value (1024, or 128 in the short DC form, which also puts
// 128 in quant[0]) and the running alpha row at 255.
void reset_row_prediction(kernel_context& k);

// Fills the members that are the same in every mode: the eight DC decoders,
// the four run-coded alpha helpers, and idct / dc_fill by the output's block
// form (the 11-bit form for the RGB layouts and P216) and the DC form.
void select_block_kernels(row_context& row);

}  // namespace vantrel
