#pragma once
// The UDP data datagram and the pooled buffer it is received into.
//
// Header, 7 bytes little-endian: 16-bit sequence (low 4 bits the index in its
// group, 0 to 14 data and 15 parity; the rest the group number), 8-bit kind
// (0 to 3 data, bit 1 "first group of a message", bit 2 "last group"; 4 a
// control datagram), 32-bit stream id. A data payload holds 0 to 1,440 bytes.
//
// Buffer, 1,504 bytes at alignment 16: byte 0 unused, the datagram from
// offset 1 (so the payload starts at offset 8), the 32-bit payload length at
// offset 1459, the sender's socket address (up to 28 bytes) at offset 1463.
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace ZAV_multicast::receive {

inline constexpr std::size_t datagram_header_bytes = 7;
inline constexpr std::size_t max_data_payload = 1440;
// Header, the XOR of whole data datagrams (header and payload) and the 32-bit
// sum of the data payload lengths.
inline constexpr std::size_t max_datagram_bytes = datagram_header_bytes + (datagram_header_bytes + max_data_payload) + 4;
static_assert(max_datagram_bytes == 1458);
// The smallest parity payload: one XORed header and the length sum.
inline constexpr std::size_t min_parity_payload = datagram_header_bytes + 4;

inline constexpr std::size_t datagram_buffer_bytes = 1504;
inline constexpr std::size_t datagram_buffer_align = 16;
inline constexpr std::size_t datagram_offset = 1;
inline constexpr std::size_t kind_offset = datagram_offset + 2;
inline constexpr std::size_t stream_id_offset = datagram_offset + 3;
inline constexpr std::size_t payload_offset = datagram_offset + datagram_header_bytes;
inline constexpr std::size_t payload_length_offset = 1459;
inline constexpr std::size_t sender_address_offset = 1463;
inline constexpr std::size_t sender_address_bytes = 28;
static_assert(datagram_offset + max_datagram_bytes <= payload_length_offset);
static_assert(sender_address_offset + sender_address_bytes <= datagram_buffer_bytes);

inline constexpr std::uint8_t kind_first = 1;
inline constexpr std::uint8_t kind_last = 2;
inline constexpr std::uint8_t kind_control = 4;
inline constexpr unsigned parity_index = 15;
inline constexpr unsigned datagrams_per_group = 16;
inline constexpr unsigned data_per_group = 15;
inline constexpr std::uint16_t control_reply_sequence = 0x8000;

inline std::uint16_t load_u16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
inline std::uint32_t load_u32(const std::uint8_t* p)
{
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24);
}
inline void store_u16(std::uint8_t* p, std::uint16_t v)
{
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}
inline void store_u32(std::uint8_t* p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Field access on a datagram buffer.
inline std::uint16_t buffer_sequence(const std::uint8_t* b) { return load_u16(b + datagram_offset); }
inline std::uint8_t buffer_kind(const std::uint8_t* b) { return b[kind_offset]; }
inline std::uint32_t buffer_stream_id(const std::uint8_t* b) { return load_u32(b + stream_id_offset); }
inline std::uint32_t buffer_payload_length(const std::uint8_t* b)
{
    std::uint32_t v;
    std::memcpy(&v, b + payload_length_offset, 4);
    return v;
}
inline void set_buffer_payload_length(std::uint8_t* b, std::uint32_t v) { std::memcpy(b + payload_length_offset, &v, 4); }

// The receive-side check of a datagram of `bytes` bytes just received at
// offset 1: true when it carries a whole header with our stream id; its
// payload length is then stored. Anything shorter than a header is refused
// before a byte of it is read, since the rest of the buffer still holds an
// earlier datagram.
inline bool accept_received_datagram(std::uint8_t* b, std::size_t bytes, std::uint32_t stream_id)
{
    if (bytes < datagram_header_bytes || bytes > max_datagram_bytes) return false;
    if (buffer_stream_id(b) != stream_id) return false;
    set_buffer_payload_length(b, static_cast<std::uint32_t>(bytes - datagram_header_bytes));
    return true;
}

}  // namespace ZAV_multicast::receive
