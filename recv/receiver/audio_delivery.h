#pragma once
// Hands a received audio message to the application: the 48-byte descriptor
// from the wire header, the frame hash, the offer of the samples in their own
// format, and otherwise the decoded blocks (planar float, or what the
// application asks for) through the connection's audio codec.
#include "codec/codecs/audio/audio_codec_factory.h"
#include "include/zav_recv.h"
#include "recv/receiver/intake/intake_result.h"
#include "recv/receiver/intake/message_view.h"

#include <cstdint>
#include <optional>
#include <string>

namespace Zurudezave::ZAV::Zivurav {

// What a connection keeps about the audio it decodes; rebuilt with the video
// state when the decoder preferences change.
struct audio_state {
    explicit audio_state(uint64_t flags = 0) : decoder_flags(flags) {}

    ::audio_frame_info cached_input{};  // the format a codec was last tried for; zero when none
    Codecs::audio_codec_ptr codec;
    uint64_t decoder_flags;
    int32_t offered_channels = 0;
    int32_t offered_rate = 0;
    uint32_t offered_fourcc = 0;
    uint8_t offer_compressed = 0;
};

// The most samples, over all channels, one message may announce: 64 MiB of
// planar float, ten seconds of 64 channels at 96 kHz and far beyond any real
// block. A silent channel costs the source no bytes, so without this a few
// bytes could ask the application for gigabytes.
inline constexpr uint64_t max_audio_samples = 16u << 20;

// The descriptor of an audio message, or nothing when its kind header is too
// short for its version, a count is negative or the counts announce more than
// max_audio_samples, or the rate is 0 or negative (no duration can be had
// from it). now_100ns stands in for the timestamp of version 1.
std::optional<::audio_frame_info> read_audio_frame_info(const message_view& message, int64_t now_100ns);

class audio_delivery {
public:
    // dropped: the application got nothing; ok: delivered. An audio message
    // never fails the connection.
    e_intake_result deliver(const message_view& message, ::ZAV_recv_callbacks* callbacks, audio_state& holder,
                            const std::string& source_name);

private:
    int64_t last_timestamp_ = INT64_MAX;
    int64_t synthesized_timestamp_ = 0;
};

}  // namespace Zurudezave::ZAV::Zivurav
