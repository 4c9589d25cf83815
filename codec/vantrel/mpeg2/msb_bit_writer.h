#pragma once
// MPEG-2's bit order: most significant bit first. Bounded by the room it was
// given: a write that does not fit writes nothing and fails every later one.
// A writer without data only counts bits, for walks that find where data ends.
#include <cstdint>

namespace vantrel {

struct msb_bit_writer {
    std::uint8_t* data = nullptr;
    std::uint32_t capacity = 0;  // bytes that may be written
    std::uint32_t bit_position = 0;
    bool overflow = false;

    msb_bit_writer(std::uint8_t* out, std::uint32_t room, std::uint32_t start_bit) : data(out), capacity(room), bit_position(start_bit)
    {
        // The bits before the start belong to the caller; the rest of that
        // byte is ours to fill.
        if (data && start_bit % 8 != 0 && start_bit / 8 < capacity)
            data[start_bit / 8] &= std::uint8_t(0xFF00u >> (start_bit % 8));
    }

    // The low `length` bits of value (0 to 32), the highest first.
    bool put(std::uint32_t value, unsigned length)
    {
        if (!data) {
            bit_position += length;
            return true;
        }
        if (overflow || std::uint64_t{bit_position} + length > std::uint64_t{capacity} * 8) {
            overflow = true;
            return false;
        }
        while (length > 0) {
            const unsigned used = bit_position % 8;
            const unsigned take = length < 8 - used ? length : 8 - used;
            const std::uint32_t chunk = (value >> (length - take)) & ((1u << take) - 1);
            std::uint8_t& byte = data[bit_position / 8];
            if (used == 0) byte = 0;
            byte |= std::uint8_t(chunk << (8 - used - take));
            bit_position += take;
            length -= take;
        }
        return true;
    }
    bool align_to_byte()
    {
        const unsigned pad = (8 - bit_position % 8) % 8;
        return put(0, pad);
    }
    bool ok() const { return !overflow; }
};

}  // namespace vantrel
