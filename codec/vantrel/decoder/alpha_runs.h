#pragma once
// Run-coded alpha (modes 1, 3 and 5): a macroblock's alpha as two 16x8 blocks
// of byte differences, each sample predicted from the one above it, the line
// above a block's first line being the running alpha row.
//
// Codes of a block, a sequence of (run code, sample code) steps ended by the
// run code 110: run codes 0 (nothing skipped), 10 + 2 bits n (n + 1 skipped),
// 111 + 7 bits n (n skipped); sample codes 10 (1), 11 (-1), 01 + 3 bits k
// (alpha_delta_table[k]), 00 + 8 bits v (v).
#include <array>
#include <cstdint>

#include "codec/vantrel/decoder/kernel_set.h"

namespace vantrel {

inline constexpr std::array<std::int8_t, 8> alpha_delta_table = {2, -2, 3, -3, 4, -4, 5, -5};

// The block kernels (members alpha_load_row, alpha_fill, alpha_clear, alpha_integrate).
void alpha_runs_load_row(row_context& row, std::uint8_t* block);  // working row = alpha_row
void alpha_runs_fill_block(row_context& row, std::uint8_t* block);  // 8 lines = working row
void alpha_runs_clear_block(row_context& row, std::uint8_t* block);  // 128 bytes = 0
// line r = (working row -= line r) for r = 0..7; then alpha_row = working row.
void alpha_runs_integrate_block(row_context& row, std::uint8_t* block);

// Decodes one 16x8 block (128 bytes at `block`) through the kernel set's
// alpha members. A block whose codes address a sample past 127, or run past
// the row's data, fails the row; nothing outside the block is written.
// Returns false when the row failed.
bool decode_alpha_block_runs(row_context& row, std::uint8_t* block);

}  // namespace vantrel
