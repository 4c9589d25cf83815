#pragma once
// The fused macroblock coder: for every block of the mode's set, forward DCT,
// quantisation, zigzag scan and the block codes, with the reference modes
// plain, store, delta and repeat.
//
// `macroblock_state` holds the fields of the kernel context that the coder
// reads and writes; the slice coders keep one per slice.
#include <array>
#include <cstdint>
#include <span>

#include "codec/vantrel/bitstream/bit_writer.h"
#include "codec/vantrel/bitstream/code_tables.h"

namespace vantrel {

// One coded block of a macroblock: its slot in the block area and its kind.
struct macroblock_block {
    std::uint8_t slot;
    e_block_kind kind;
};

// The blocks a mode digit codes, in coding order: 6 for modes 0 and 1, 8 for
// 2 and 3, 12 for 4, 5 and 7, 16 for every other value.
std::span<const macroblock_block> macroblock_blocks(std::uint8_t mode);

struct alignas(16) macroblock_state {
    // Block area: 16 slots of 8x8 values, row-major. Samples in on entry;
    // the coded values in scan order on exit (slots the mode does not code
    // keep what they held).
    alignas(16) std::int16_t blocks[16][64] = {};
    alignas(16) std::int16_t quant_matrix[64] = {};
    // Reference records (64 values per coded block, natural order), and the
    // end of the slice's reference buffer: a record past it is never read or
    // written.
    std::int16_t* coef_ref = nullptr;
    const std::int16_t* coef_ref_end = nullptr;
    bit_writer* writer = nullptr;
    std::uint16_t keep_reference = 0;
    std::uint16_t code_difference = 0;
    // Luma, Cb, Cr, alpha; callers zero them at every strip and right-edge
    // macroblock.
    std::array<std::int16_t, 4> dc_predictor = {};
    std::uint8_t mode = 0;
    std::uint8_t repeat_reference = 0;
    // Status bits of block_coder.h raised while coding.
    std::uint16_t coder_status = 0;
    // The running alpha row of the run-coded alpha coders (per_mode_coders.h):
    // 255 at the start of every strip and right-edge macroblock.
    std::array<std::uint8_t, 16> alpha_row = {};
    // Low two bits clear: DC in eighths of a sample, carried less 1024. Else
    // DC in whole samples, carried less 128, with the matrix's DC entry 4096
    // (set_dc_precision); the decoder then starts its predictors at 128.
    std::uint8_t dc_precision = 0;
};

// Sets the DC precision and the matrix's DC entry that goes with it (a copy
// of the context's matrix holds the eighths entry).
void set_dc_precision(macroblock_state& state, std::uint8_t precision);
inline bool whole_sample_dc(const macroblock_state& state) { return (state.dc_precision & 3) != 0; }

enum class e_reference_mode : std::uint8_t { plain, store, delta, repeat };

// The mode the coder takes for these flags.
e_reference_mode reference_mode(const macroblock_state& state);

// Codes one macroblock into `*state.writer`.
void encode_macroblock(macroblock_state& state);

// Codes the given blocks of the macroblock (a part of macroblock_blocks(mode),
// in its order), so that a caller can put other codes between its colour and
// its alpha blocks.
void encode_macroblock_blocks(macroblock_state& state, std::span<const macroblock_block> blocks);

// The skip syntax's first half: transforms the given blocks (plain mode, no
// reference records) and forms their DC differences against the predictors,
// without coding them. Each block's slot then holds its scan with position 0
// the DC difference (clamped into the code's range, with the status bit
// raised), and the predictor holds the DC a decoder rebuilds. flags[i] is
// 2 x (DC difference nonzero) + (any AC coefficient nonzero) of blocks[i].
void prepare_macroblock_blocks(macroblock_state& state, std::span<const macroblock_block> blocks,
                               std::uint8_t* flags);

}  // namespace vantrel
