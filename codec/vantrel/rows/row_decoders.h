#pragma once
// The row decoders of the modes, the entries of decode_macroblock_row's mode
// table: each fills the kernel set for the row (block kernels by block form
// and DC precision; macroblock, alpha-plane and flat writers by layout,
// alpha plane, strip height and DC precision; the flat alpha of its alpha
// form) and runs the loop of the row's syntax over its family.
//
// The RGB layouts load the colour matrix that kernel_context::bt709 names at
// every call. A row whose layout has no writers fails with e_decode_bad_row
// before a bit is read.
#include "codec/vantrel/decoder/kernel_set.h"
#include "codec/vantrel/rows/row_family.h"

namespace vantrel {

void decode_row_kvq0(row_context& row);  // 4:2:0
void decode_row_kvq1(row_context& row);  // 4:2:0, run-coded alpha
void decode_row_kvq2(row_context& row);  // 4:2:2
void decode_row_kvq3(row_context& row);  // 4:2:2, run-coded alpha
void decode_row_kvq4(row_context& row);  // 4:4:4
void decode_row_kvq5(row_context& row);  // 4:4:4, run-coded alpha
void decode_row_kvq7(row_context& row);  // 4:2:2, DCT-coded alpha
void decode_row_kvq9(row_context& row);  // 4:4:4, DCT-coded alpha

// Fills every slot of row.kernels for a row of `family`; false when the
// context's layout has no writers.
bool select_row_kernels(row_context& row, const row_family& family);

// The named stages of some modes, for callers that drive them apart: the
// selection alone (select_row_kernels_420 for mode 0 or 1), one loop alone
// over a filled kernel set, and one coded KVQ5 macroblock in the context's
// syntax, written by the full or right-edge writers (mb_width_left is left
// as it is). False when the row failed.
bool select_row_kernels_420(row_context& row, unsigned mode);
bool select_kernels_kvq5(row_context& row);
void decode_row_kvq4_no_skip(row_context& row);
void decode_row_kvq7_skip(row_context& row);
void decode_row_kvq7_plain(row_context& row);
bool decode_coded_mb_kvq5(row_context& row, bool right_edge);

// Puts the row decoders into the entry's mode table (load time, before any
// decoding).
void install_row_decoders();

}  // namespace vantrel
