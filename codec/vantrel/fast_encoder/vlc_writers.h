#pragma once
// The fast encoder's block writers: the quantised blocks that the loaders
// left in the kernel context (scan position 0 the DC difference, the AC map,
// the block flag) turned into the codes of the macroblock layer.
//
// Plain form: each block as DC code, the AC run/level codes, end of block.
// Flagged form: a prefix before each block, 1 0 for an empty block, 1 1 and
// the DC code for a DC-only block, 0 and the plain block otherwise.
//
// A difference the codes cannot carry (an AC level outside -2048..2047 or a
// DC difference outside -2047..2047, which only coding against the
// reference records can give) is written clamped and raises the matching
// e_status_* bit in kernel_context::coder_status, after which the frame
// layer codes the picture again without differences.
#include <cstdint>

namespace vantrel {

struct kernel_context;
struct row_bit_writer;

using block_group_writer = void (*)(kernel_context& k, row_bit_writer& w);

struct block_group_writers {
    block_group_writer plain;
    block_group_writer flagged;
};

// Blocks 0, 2, 1, 3; 4, 6; 4, 6, 5, 7; 4, 6, 5, 7, 8, 10, 9, 11; 12, 14, 13, 15.
extern const block_group_writers vlc_write_luma_blocks, vlc_write_chroma420_blocks, vlc_write_chroma422_blocks,
    vlc_write_chroma444_blocks, vlc_write_alpha_blocks;

// One block's DC code, and its AC codes with the end of block.
void vlc_write_dc(kernel_context& k, const std::int16_t* block, bool chroma, row_bit_writer& w);
void vlc_write_ac(kernel_context& k, const std::int16_t* block, std::uint64_t mask, row_bit_writer& w);

}  // namespace vantrel
