#pragma once
// The block syntax: one DC difference code, a run/level code per nonzero AC
// coefficient in scan order, then end of block 0110.
//
// The syntax has no code for a DC difference outside -2047..2047 nor for a
// level outside -2048..2047 (only delta and repeat coding can produce them).
// Such a value is clamped to the nearest codable one, the block's values are
// changed to what was coded (so a decoder and the DC predictor see the same
// value), and a status bit says so: the frame layer then codes the picture
// again without differences.
#include <cstdint>

#include "codec/vantrel/bitstream/bit_writer.h"
#include "codec/vantrel/bitstream/code_tables.h"

namespace vantrel {

// Status bits the block coders OR into their coder status word.
enum e_coder_status : std::uint16_t {
    e_status_dc_clamped = 0x1000,   // a DC difference was clamped to -2047..2047
    e_status_ac_clamped = 0x2000,   // a level was clamped to -2048..2047
    e_status_overflow = 0x4000,     // the output had no room: the picture is incomplete
    e_status_reference = 0x8000,    // the reference buffer had no record for a block
};

inline constexpr int dc_difference_min = -2047;
inline constexpr int dc_difference_max = 2047;
inline constexpr int level_min = -2048;
inline constexpr int level_max = 2047;

// Codes a block whose scan position 0 holds the DC difference (predictor
// minus DC) and positions 1..63 the AC coefficients in scan order. Clamped
// values are written back into `scan`. Returns the status bits raised.
std::uint16_t write_block_codes(bit_writer& out, std::int16_t* scan, bool chroma_dc, const vlc_tables& tables);

// The fused coder's form: scan position 0 holds the DC itself. The
// difference is formed against `predictor`, which then takes the DC the
// decoder will reconstruct (the DC itself unless it had to be clamped, in
// which case scan[0] is changed to match as well).
std::uint16_t code_block(bit_writer& out, std::int16_t* scan, std::int16_t& predictor, e_block_kind kind,
                         const vlc_tables& tables);

}  // namespace vantrel
