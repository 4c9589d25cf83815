#include "codec/vantrel/decoder/row_bit_reader.h"

#include <cstring>

namespace vantrel {

void row_bit_reader::load(const std::uint8_t* d, std::uint32_t bytes, std::uint32_t bit_pos)
{
    data = d;
    size = bytes;
    byte_pos = bit_pos / 8;
    bit_count = bit_pos % 8;
    pending = 0;
    error = false;
    reload();
    if (position() > std::uint64_t{size} * 8) error = true;
}

void row_bit_reader::reload_near_end()
{
    const std::uint64_t next = std::uint64_t{byte_pos} + bit_count / 8;
    const unsigned shift = bit_count % 8;
    if (next > size) {
        // The position has left the data: nothing more to load, and the error
        // lasts. The counters saturate so that no runaway position wraps.
        error = true;
        byte_pos = size;
        bit_count = 8;
        window = 0;
        return;
    }
    byte_pos = static_cast<std::uint32_t>(next);
    bit_count = shift;
    std::uint8_t bytes[16] = {};
    if (const std::uint32_t left = size - byte_pos) std::memcpy(bytes, data + byte_pos, left);
    unsigned __int128 w;
    std::memcpy(&w, bytes, 16);
    window = w >> shift;
}

}  // namespace vantrel
