#pragma once
// A complete message as the intake hands it to the handler of its kind: the
// kind header and payload are writable (descrambling works in place) and lie
// inside the message, so fixed-offset reads must stay within their spans.
#include "recv/receiver/intake/message_header.h"

#include <cstdint>
#include <span>

namespace Zurudezave::ZAV::Zivurav {

// Where a received buffer came from (the buffer record's source type).
enum class e_source_type : std::uint8_t {
    none = 0,
    control = 1,
    udp_unicast = 2,
    udp_multicast = 3,
    multi_tcp = 4,
    quic = 5,
};

struct message_view {
    // The whole message, header first.
    std::span<std::uint8_t> bytes;
    message_header header;
    std::span<std::uint8_t> kind_header;
    std::span<std::uint8_t> payload;

    std::uint16_t version() const noexcept { return header.version(); }
    e_message_kind kind() const noexcept { return static_cast<e_message_kind>(header.kind); }
};

// The message whose header starts bytes, when bytes holds exactly that
// message (header lengths add up to the span's size, in 64 bits).
bool view_message(std::span<std::uint8_t> bytes, message_view& out);

}  // namespace Zurudezave::ZAV::Zivurav
