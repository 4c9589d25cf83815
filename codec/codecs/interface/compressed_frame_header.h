#pragma once
// The little-endian header at the start of every long-GOP payload (H264,
// HEVC, A264, AEVC, VP90, M2V1, and the AAC frames of the audio codecs).
// Every length in it comes from the network, so a header is only ever read
// through read_compressed_frame_header, which checks each against the payload.
#include "codec/codecs/interface/codec_types.h"

#include <cstdint>
#include <optional>

namespace Zurudezave::ZAV::Codecs {

struct compressed_frame_header {
    static constexpr std::uint32_t fields_size = 44;  // bytes holding the fields below
    static constexpr std::uint32_t flag_keyframe = 1;

    std::uint32_t header_length = 0;  // the frame data begin here
    std::uint32_t fourcc = 0;
    std::int64_t pts = 0;
    std::int64_t dts = 0;
    std::uint16_t sequence = 0;
    std::uint32_t flags = 0;
    std::uint32_t frame_length = 0;
    std::uint32_t extra_length = 0;   // parameter sets after the frame data; keyframes only

    bool keyframe() const { return (flags & flag_keyframe) != 0; }
};

// The parsed header with the two byte ranges it describes, both inside the
// payload. extra is empty unless the frame is a keyframe.
struct compressed_frame {
    compressed_frame_header header;
    frame_data frame;
    frame_data extra;
};

// Parses and checks a payload's header: the payload holds the header fields,
// the header length covers them and lies within the payload, and the frame
// data (and for a keyframe the extra data after it) fit in what follows.
// Anything else gives nothing.
std::optional<compressed_frame> read_compressed_frame_header(frame_data payload);

// Writes the header fields into 44 bytes at `out` (the caller's capacity is
// checked by the caller). Bytes 26 to 31 are written as zero.
void write_compressed_frame_header(std::uint8_t* out, const compressed_frame_header& header);

}  // namespace Zurudezave::ZAV::Codecs
