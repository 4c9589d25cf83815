/*
 * Reads bit fields of up to 32 bits, lowest bit of each byte first, from bytes it does not own.
 * read takes its value from peek and advances through skip; once error is set, both read and skip
 * fail.
 */
#include "codec/vantrel/bitstream/bit_reader.h"

#include <algorithm>
#include <cstring>

namespace vantrel {

bit_reader::bit_reader(std::span<const std::uint8_t> in, std::uint32_t start_bit)
    : data(in.data()),
      bit_position(start_bit),
      size(static_cast<std::uint32_t>(std::min<std::size_t>(in.size(), max_size))) {
    if (std::uint64_t{start_bit} > std::uint64_t{size} * 8) {
        error = true;
        bit_position = size * 8;
    }
}

std::uint32_t bit_reader::peek(unsigned n) const {
    if (n == 0 || n > 32) return 0;
    const std::uint32_t byte = bit_position >> 3;
    std::uint64_t word = 0;
    if (std::uint64_t{byte} + 8 <= size) {
        std::uint8_t bytes[8];
        std::memcpy(bytes, data + byte, 8);
        for (int i = 0; i < 8; ++i) word |= std::uint64_t{bytes[i]} << (8 * i);
    } else {
        // Near the end the missing bytes stay zero, so peek alone does not report running out.
        for (std::uint32_t i = 0; byte + i < size && i < 8; ++i) word |= std::uint64_t{data[byte + i]} << (8 * i);
    }
    // At most 7 bits drop out, leaving 57, enough for n = 32.
    word >>= (bit_position & 7);
    return static_cast<std::uint32_t>(word & ((std::uint64_t{1} << n) - 1));
}

bool bit_reader::skip(unsigned n) {
    // A refused skip leaves bit_position unchanged.
    if (error || n > bits_left()) {
        error = true;
        return false;
    }
    bit_position += n;
    return true;
}

std::uint32_t bit_reader::read(unsigned n) {
    if (n > 32) {
        error = true;
        return 0;
    }
    const std::uint32_t value = peek(n);
    return skip(n) ? value : 0;
}

}  // namespace vantrel
