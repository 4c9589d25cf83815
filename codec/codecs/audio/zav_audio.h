#pragma once
// The native audio format "fowt": one float scale per channel, then 16-bit
// samples interleaved over the channels whose scale is not 0. Decoded to
// planar float ("FLTp") at fetch; the payload is read only then.
#include "codec/codecs/audio/audio_codec_factory.h"

namespace Zurudezave::ZAV::Codecs {
namespace details::audio_codec_impl {

class zav_audio final : public codec_interface::audio {
public:
    explicit zav_audio(const audio_frame_info& input);

    bool submit_frame(audio_frame_info& out, const audio_frame_info& in, frame_data payload) override;
    bool fetch_output(audio_frame_info& out, const audio_frame_info& wanted, frame_buffer destination) override;

    bool not_usable = true;

private:
    frame_data pending_{};
    audio_frame_info pending_info_{};
};

// True when the payload holds the channel scales and every sample of every
// channel whose scale is not 0.
bool fowt_payload_complete(const audio_frame_info& info, frame_data payload);

}  // namespace details::audio_codec_impl

audio_codec_ptr zav_audio_candidate(audio_candidate_request& request);

}  // namespace Zurudezave::ZAV::Codecs
