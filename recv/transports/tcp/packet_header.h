// The 6-byte little-endian header at the start of every multi-TCP packet:
// length of the whole packet (header included), 16-bit stream position, a
// reserved byte and the flags.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ZAV_tcp::receive {

inline constexpr std::size_t packet_header_size = 6;
// One receive buffer holds the largest packet.
inline constexpr std::size_t packet_buffer_size = 65024;

inline constexpr std::uint8_t packet_flag_last = 2;         // last packet of a message
inline constexpr std::uint8_t packet_flag_unsequenced = 4;  // not part of the stream

struct packet_header {
    std::uint16_t length = 0;
    std::uint16_t sequence = 0;
    std::uint8_t flags = 0;

    bool last() const { return (flags & packet_flag_last) != 0; }
    bool unsequenced() const { return (flags & packet_flag_unsequenced) != 0; }
    // A length outside this range can never be completed in one buffer (too
    // large) or would never consume any bytes (too small).
    bool length_valid() const { return length >= packet_header_size && length <= packet_buffer_size; }
};

inline packet_header read_packet_header(const unsigned char* p)
{
    packet_header h;
    h.length = static_cast<std::uint16_t>(p[0] | (p[1] << 8));
    h.sequence = static_cast<std::uint16_t>(p[2] | (p[3] << 8));
    h.flags = p[5];
    return h;
}

inline void write_packet_header(unsigned char* p, const packet_header& h)
{
    p[0] = static_cast<unsigned char>(h.length & 0xFF);
    p[1] = static_cast<unsigned char>(h.length >> 8);
    p[2] = static_cast<unsigned char>(h.sequence & 0xFF);
    p[3] = static_cast<unsigned char>(h.sequence >> 8);
    p[4] = 0;
    p[5] = h.flags;
}

// Sent once on every accepted connection: header only, unsequenced.
inline constexpr unsigned char greeting_packet[packet_header_size] = {0x06, 0x00, 0x00, 0x00, 0x00, 0x04};

}  // namespace ZAV_tcp::receive
