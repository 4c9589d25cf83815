#pragma once
// The bit writer of one macroblock row: pending bits in a 64-bit
// accumulator, earliest in bit 0, stored as 8 little-endian bytes at the
// byte that holds the first pending bit. Stores never pass the end of the
// output: near the end only the bytes inside are written, and a code that
// does not fit marks the row as overflowed (its frame then fails), so the
// writers need no test of their own per code.
#include <cstdint>
#include <cstring>

namespace vantrel {

struct row_bit_writer {
    std::uint8_t* base = nullptr;
    std::uint32_t offset = 0;  // byte of accumulator bit 0
    std::uint32_t limit = 0;   // bytes of base that may be written
    std::uint64_t accumulator = 0;
    unsigned count = 0;  // pending bits: below 64 between operations
    bool overflow = false;

    // Starts at stream bit `bit_pos`; the bits before it in its byte stay.
    void resume(std::uint8_t* buffer, std::uint32_t bytes, std::uint32_t bit_pos)
    {
        base = buffer;
        limit = bytes;
        offset = bit_pos / 8;
        count = bit_pos % 8;
        accumulator = offset < limit ? base[offset] & ((1u << count) - 1) : 0;
        overflow = offset >= limit && count > 0;
        flush_bytes();
    }

    // Appends without the 64-bit test: the caller knows count + n <= 64.
    void put(std::uint32_t value, unsigned n)
    {
        accumulator |= std::uint64_t(value) << count;
        count += n;
    }

    // Appends a code of up to 32 bits at any fill below 64.
    void put_checked(std::uint32_t value, unsigned n)
    {
        const unsigned c = count;
        accumulator |= c < 64 ? std::uint64_t(value) << c : 0;
        count = c + n;
        if (count >= 64) {
            store();
            offset += 8;
            count -= 64;
            accumulator = count == 0 ? 0 : std::uint64_t(value) >> (64 - c);
            flush_bytes();
        }
    }

    // Commits the whole bytes of the accumulator.
    void flush_bytes()
    {
        store();
        const unsigned bytes = count / 8;
        accumulator = bytes == 8 ? 0 : accumulator >> (8 * bytes);
        offset += bytes;
        count %= 8;
    }

    // Stores what is pending and returns the next bit position; the bits
    // after it to the end of the 8 bytes from its byte are 0.
    std::uint32_t finish()
    {
        flush_bytes();
        store();
        return offset * 8 + count;
    }

    std::uint64_t bit_position() const { return std::uint64_t(offset) * 8 + count; }

private:
    void store()
    {
        if (std::uint64_t(offset) + 8 <= limit) [[likely]] {
            std::memcpy(base + offset, &accumulator, 8);
            return;
        }
        const std::uint32_t room = offset < limit ? limit - offset : 0;
        if (room > 0) std::memcpy(base + offset, &accumulator, room);  // little-endian: the low bytes
        if (count > 8 * room) overflow = true;
    }
};

}  // namespace vantrel
