#pragma once
// The stream ids of the receiver's own transports, as the connection writes
// them into its enabled-streams message: unsigned decimal text.
#include "recv/transports/quic/quic_stream_key.h"

#include <cstdint>
#include <string>

namespace Zurudezave::ZAV::Zivurav {

// The text as an unsigned decimal number. Throws std::invalid_argument for a
// text without digits and std::out_of_range past 32 bits, which reach the
// connection that builds the adapter.
std::uint32_t parse_stream_id(const std::string& text);

// A new stream id of a connection for one of its streams (index 0 video,
// 1 audio): FNV-1a of the index (16-bit), a fresh random value below 2^31
// (32-bit, both little-endian) and the source's name, zero-padded to a
// multiple of 4 bytes, so ids differ between connections and streams.
std::string generate_stream_id(std::uint16_t index, const std::string& source_name);

// The key under which the QUIC listener hands a stream to the receiver of a
// stream id: the id's four bytes (least significant first), each combined by
// exclusive-or with a fixed byte, then twelve fixed bytes. A sender keys its
// stream the same way.
ZAV_quic::stream_key quic_stream_key_for_id(std::uint32_t id);

}  // namespace Zurudezave::ZAV::Zivurav
