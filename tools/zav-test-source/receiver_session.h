#pragma once
// What the source knows of the one receiver connected to it, and what the
// receiver's messages change: the message versions to write, the quality it
// asked for, whether it wants video, and whether the next frame must be a
// keyframe.
#include "tools/zav-test-source/xml_element.h"

#include <cstdint>
#include <string>

namespace Zurudezave::ZAV::TestSource {

// The transports a receiver's stream request offers for one stream (video or
// audio): the ports its receivers listen on and the ids the stream must
// carry. A port of 0 means the transport was not offered.
struct stream_offer {
    std::uint16_t udp_port = 0;
    std::uint32_t udp_id = 0;
    std::uint16_t tcp_port = 0;
    std::uint16_t quic_port = 0;
    std::uint32_t quic_id = 0;
    bool multicast = false;

    bool operator==(const stream_offer&) const = default;
};

struct receiver_session {
    std::uint16_t metadata_version = 1;  // 1 until the receiver's version message says more
    std::uint16_t video_version = 4;     // keyed video from 4; lowered when the receiver reads less
    std::int32_t quality = 1;            // 0 low, 1 high
    std::int64_t quality_timestamp = 0;  // echoed in frames after a quality request
    std::uint16_t audio_version = 3;     // keyed audio from 3; lowered when the receiver reads less
    bool video_enabled = true;
    bool audio_enabled = true;
    stream_offer video_offer;            // from the latest stream request
    stream_offer audio_offer;
    std::uint32_t offers_changed = 0;    // grows whenever a stream request changes an offer
    bool keyframe_wanted = true;         // every connection starts with a keyframe
    std::uint16_t sequence = 0;          // of the next frame
    std::string receiver_name;           // from the identify message
};

// Applies one receiver message to the session. Returns a line for the log
// that says what it meant, or an empty text for messages the source ignores.
std::string apply_receiver_message(receiver_session& session, const xml_element& message);

}  // namespace Zurudezave::ZAV::TestSource
