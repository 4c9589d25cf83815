#include "codec/vantrel/bitstream/bit_writer.h"

#include <algorithm>

namespace vantrel {

bit_writer::bit_writer(std::span<std::uint8_t> out, std::uint32_t start_bit)
    : data(out.data()),
      bit_position(start_bit),
      capacity(static_cast<std::uint32_t>(std::min<std::size_t>(out.size(), max_capacity))) {
    if (std::uint64_t{start_bit} > std::uint64_t{capacity} * 8) {
        overflow = true;
        return;
    }
    // A start inside a byte keeps the bits already there below the position.
    if ((start_bit & 7) != 0) partial_bits = data[start_bit >> 3] & ((1u << (start_bit & 7)) - 1);
}

bool bit_writer::align_to_byte() {
    if (overflow) return false;
    const unsigned pad = (8 - (bit_position & 7)) & 7;
    return put(0, pad);
}

}  // namespace vantrel
