#pragma once
// The encoder's output stream. Bits go out least significant bit first:
// stream bit n is bit n % 8 of byte n / 8. Numbers the codec writes itself go
// out with their least significant bit first; a table code holds its stream
// bits from bit 0 upward, so both are written the same way.
//
// Every write is checked against the room the writer was given. A write that
// does not fit writes nothing and sets `overflow`; every later write then
// fails too, so a picture that does not fit fails as a whole and no byte past
// the end is ever touched.
#include <bit>
#include <cstdint>
#include <cstring>
#include <span>

namespace vantrel {

struct bit_writer {
    // Positions are 32-bit bit counts, so no writer covers more bytes than this.
    static constexpr std::uint32_t max_capacity = 0x1FFFFFFFu;

    std::uint8_t* data = nullptr;      // first byte of the output; never advanced
    std::uint32_t partial_bits = 0;    // bits of the partly filled byte, zero above them
    std::uint32_t bit_position = 0;    // bits written since `data`
    std::uint32_t capacity = 0;        // bytes that may be written from `data`
    bool overflow = false;

    bit_writer() = default;
    explicit bit_writer(std::span<std::uint8_t> out, std::uint32_t start_bit = 0);

    // Appends the low `length` bits of `bits` (length 0 to 32), bit 0 first.
    // False, with nothing written, when they do not fit or the writer has
    // already overflowed.
    bool put(std::uint32_t bits, unsigned length);
    // A table entry: code bits in bits 8..31, length in bits 0..7.
    bool put_entry(std::uint32_t entry) { return put(entry >> 8, entry & 0xFF); }
    // Fills the partly filled byte with zero bits.
    bool align_to_byte();

    // Bytes that hold written bits.
    std::uint32_t byte_length() const { return (bit_position + 7) / 8; }
    std::uint64_t bits_left() const { return std::uint64_t{capacity} * 8 - bit_position; }
    bool ok() const { return !overflow; }
};

inline bool bit_writer::put(std::uint32_t bits, unsigned length) {
    if (overflow || length > 32 || std::uint64_t{bit_position} + length > std::uint64_t{capacity} * 8) {
        overflow = true;
        return false;
    }
    if (length == 0) return true;
    const unsigned shift = bit_position & 7;
    const std::uint32_t byte = bit_position >> 3;
    const std::uint64_t value =
        partial_bits | ((std::uint64_t{bits} & ((std::uint64_t{1} << length) - 1)) << shift);
    const unsigned total = shift + length;  // 1 to 39 bits from `byte` on
    const unsigned bytes = (total + 7) / 8;
    if (std::uint64_t{byte} + 8 <= capacity) {
        // Bytes above the new position are not written yet, so a whole word may go out.
        if constexpr (std::endian::native == std::endian::little) {
            std::memcpy(data + byte, &value, 8);
        } else {
            std::uint8_t word[8];
            for (int i = 0; i < 8; ++i) word[i] = static_cast<std::uint8_t>(value >> (8 * i));
            std::memcpy(data + byte, word, 8);
        }
    } else {
        for (unsigned i = 0; i < bytes; ++i) data[byte + i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
    bit_position += length;
    partial_bits = static_cast<std::uint32_t>((value >> (8 * (total / 8))) & ((1u << (total & 7)) - 1));
    return true;
}

}  // namespace vantrel
