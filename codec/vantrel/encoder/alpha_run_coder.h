#pragma once
// The run coder of 8-bit alpha (modes 1, 3 and 5): a macroblock's alpha as two
// halves of 16 x 8 samples. A sample's difference is the sample above it
// minus the sample, modulo 256; the first row of a half takes the running
// alpha row as the row above, and the half's last row then becomes the
// running row. Each nonzero difference is coded, in raster order, as the skip
// code of the zero differences before it and its difference code; the end code
// 110 closes each half (alone, when the half repeats the running row).
#include <cstdint>

#include "codec/vantrel/bitstream/bit_writer.h"

namespace vantrel {

// `alpha`: 16 rows of 16 samples, `stride` bytes apart. Returns false when the
// output had no room.
bool vlc_write_alpha_buffer(bit_writer& out, const std::uint8_t* alpha, std::ptrdiff_t stride,
                            std::uint8_t* alpha_row);

}  // namespace vantrel
