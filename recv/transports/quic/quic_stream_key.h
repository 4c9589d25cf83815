#pragma once
// The 16-byte key that names the receiver a stream is for, and its order.
#include <array>
#include <cstddef>
#include <cstdint>

namespace ZAV_quic {

using stream_key = std::array<uint8_t, 16>;

// Compares two keys byte by byte as unsigned values: negative, zero or positive.
int quic_stream_key_compare(const stream_key& a, const stream_key& b);

struct stream_key_less {
    bool operator()(const stream_key& a, const stream_key& b) const { return quic_stream_key_compare(a, b) < 0; }
};

}  // namespace ZAV_quic
