#pragma once
// The run coder of 8-bit alpha (modes 1, 3 and 5) onto the portable bit
// writer; the codes are those of bitstream/alpha_run_codes.h.
#include <cstdint>

#include "codec/vantrel/bitstream/bit_writer.h"

namespace vantrel {

// `alpha`: 16 rows of 16 samples, `stride` bytes apart. Returns false when the
// output had no room.
bool vlc_write_alpha_buffer(bit_writer& out, const std::uint8_t* alpha, std::ptrdiff_t stride,
                            std::uint8_t* alpha_row);

}  // namespace vantrel
