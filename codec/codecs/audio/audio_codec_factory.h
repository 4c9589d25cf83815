#pragma once
// The audio codec factory: constructs candidate codecs in a fixed order and
// returns the first one ready to take the frame, the audio twin of the video
// factory.
#include "codec/codecs/interface/codec_interface.h"

#include <memory>
#include <span>
#include <utility>

namespace Zurudezave::ZAV::Codecs {

using audio_codec_ptr = std::shared_ptr<codec_interface::audio>;

struct audio_candidate_request;
// One candidate: constructs its codec for the request and returns it when it
// is usable, else nothing (the instance is released at once).
using audio_candidate = audio_codec_ptr (*)(audio_candidate_request&);
using audio_candidate_list = std::span<const audio_candidate>;

struct audio_candidate_request {
    const audio_frame_info& input;
    frame_data payload;
    // The audio codecs do not read the flags; they steer the retry only.
    decoder_flags flags;
};

// Constructs T from the arguments and keeps it only when its not_usable flag
// was cleared by a successful construction.
template <class T, class... Args>
audio_codec_ptr make_usable_audio(Args&&... args)
{
    auto codec = std::make_shared<T>(std::forward<Args>(args)...);
    if (codec->not_usable) return {};
    return codec;
}

// Runs the candidates in order; when none is usable and the flags hold any bit
// but "licensed", runs them once more with the flags reduced to that bit.
audio_codec_ptr create_audio_codec(const audio_frame_info& input, frame_data payload, decoder_flags flags,
                                   audio_candidate_list candidates);

// The system's own audio candidates, in the order the system tries them.
audio_candidate_list default_audio_candidates();

inline audio_codec_ptr create_audio_codec(const audio_frame_info& input, frame_data payload, decoder_flags flags)
{
    return create_audio_codec(input, payload, flags, default_audio_candidates());
}

}  // namespace Zurudezave::ZAV::Codecs
