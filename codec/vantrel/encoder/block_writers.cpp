/*
 * Binds the shared block coder to its choice of DC codes, false for luma and true for chroma; OR
 * keeps the status bits of earlier blocks.
 */
#include "codec/vantrel/encoder/block_writers.h"

#include "codec/vantrel/bitstream/block_coder.h"

namespace vantrel {

void write_block_luma(std::int16_t* scan, bit_writer& out, std::uint16_t& status) {
    status |= write_block_codes(out, scan, false, codec_tables());
}

void write_block_chroma(std::int16_t* scan, bit_writer& out, std::uint16_t& status) {
    status |= write_block_codes(out, scan, true, codec_tables());
}

}  // namespace vantrel
