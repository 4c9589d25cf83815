#pragma once
// The block coefficient decoders of the AYUV decode path: the coefficient
// codes of one whole macroblock, its blocks in coding order, into the slots of
// a macroblock buffer. Coefficient 0 receives the coded DC difference
// (predictor - DC), not the DC; a block whose first AC code is the end of block
// gets the no-AC marker 16384 in coefficient 1. Slots a decoder does not code
// are left as they were.
//
// They read through the slice's bit_reader, which never reads past its data.
// Twelve zero bits where an AC code starts, a run past scan position 63, and
// codes that run past the slice's data are errors: the reader's error state is
// set, nothing is stored outside the block, and false is returned.
#include <array>
#include <cstdint>

#include "codec/vantrel/bitstream/bit_reader.h"

namespace vantrel {

inline constexpr std::int16_t no_ac_marker = 16384;

// 16 slots of 64 coefficients: 0..3 luma, 4..11 chroma, 12..15 DCT-coded alpha.
using macroblock_blocks = std::array<std::array<std::int16_t, 64>, 16>;

bool macroblock_coefficient_decoder_1(bit_reader& in, macroblock_blocks& blocks);  // 4:2:0
bool macroblock_coefficient_decoder_2(bit_reader& in, macroblock_blocks& blocks);  // 4:2:2
bool macroblock_coefficient_decoder_3(bit_reader& in, macroblock_blocks& blocks);  // 4:2:2 + DCT alpha
bool macroblock_coefficient_decoder_4(bit_reader& in, macroblock_blocks& blocks);  // 4:4:4
bool macroblock_coefficient_decoder_5(bit_reader& in, macroblock_blocks& blocks);  // 4:4:4 + DCT alpha

}  // namespace vantrel
