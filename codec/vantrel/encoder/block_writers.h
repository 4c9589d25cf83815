#pragma once
// The per-mode coders' block writers: one scanned block whose position 0
// already holds the DC difference (predictor minus DC), luma and alpha blocks
// with the luma DC codes, Cb and Cr with the chroma ones. A difference or level
// out of the syntax's range is clamped and reported in `status`
// (block_coder.h); a full output sets e_status_overflow. The caller ORs
// `status` into its codec context's status word (atomically: slices run at
// once).
#include <cstdint>

#include "codec/vantrel/bitstream/bit_writer.h"

namespace vantrel {

void write_block_luma(std::int16_t* scan, bit_writer& out, std::uint16_t& status);
void write_block_chroma(std::int16_t* scan, bit_writer& out, std::uint16_t& status);

}  // namespace vantrel
