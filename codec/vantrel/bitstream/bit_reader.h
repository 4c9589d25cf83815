#pragma once
// The decoder's view of a stream written by `bit_writer`: least significant
// bit first, fields read with their first bit least significant.
//
// The reader loads bytes on demand and never reads past its end. A lookahead
// (`peek`) past the end sees zero bits, but consuming a bit past the end is an
// error: the reader sets `error`, stays where it was and every later read
// fails, so no code is ever taken from bits that are not there.
#include <cstdint>
#include <span>

namespace vantrel {

struct bit_reader {
    static constexpr std::uint32_t max_size = 0x1FFFFFFFu;

    const std::uint8_t* data = nullptr;
    std::uint32_t bit_position = 0;  // bits consumed since `data`
    std::uint32_t size = 0;          // bytes that belong to the stream
    bool error = false;

    bit_reader() = default;
    explicit bit_reader(std::span<const std::uint8_t> in, std::uint32_t start_bit = 0);

    // The next n bits (0 to 32), first in bit 0, without consuming them.
    std::uint32_t peek(unsigned n) const;
    // Consumes n bits; false (and the error state) when fewer are left.
    bool skip(unsigned n);
    // Consumes and returns n bits (0 to 32); 0 and the error state when fewer are left.
    std::uint32_t read(unsigned n);

    std::uint64_t bits_left() const { return std::uint64_t{size} * 8 - bit_position; }
    bool ok() const { return !error; }
};

}  // namespace vantrel
