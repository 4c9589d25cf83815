#pragma once
// The video codec factory: constructs candidate codecs in a fixed order and
// returns the first one ready to take the frame.
#include "codec/codecs/interface/codec_interface.h"

#include <memory>
#include <span>
#include <utility>

namespace Zurudezave::ZAV::Codecs {

using video_codec_ptr = std::shared_ptr<codec_interface::video>;

struct video_candidate_request;
// One candidate: constructs its codec for the request and returns it when it
// is usable, else nothing (the instance is released at once).
using video_candidate = video_codec_ptr (*)(video_candidate_request&);
using video_candidate_list = std::span<const video_candidate>;

struct video_candidate_request {
    const video_frame_info& input;
    frame_data payload;
    decoder_flags flags;
    const preferred_gpu_list& gpus;
    // The list the factory runs, so that a codec that decodes through an inner
    // decoder of its own uses the same candidates.
    video_candidate_list candidates;
    // Set by a hardware candidate when a GPU could have decoded the format but
    // matched no entry of the preferred list.
    bool gpu_left_out = false;
};

// Constructs T from the arguments and keeps it only when its not_usable flag
// was cleared by a successful construction.
template <class T, class... Args>
video_codec_ptr make_usable(Args&&... args)
{
    auto codec = std::make_shared<T>(std::forward<Args>(args)...);
    if (codec->not_usable) return {};
    return codec;
}

// Runs the candidates in order; when none is usable, runs again once without
// the GPU list (if a GPU was left out only because of it), else once with the
// flags reduced to the "licensed" bit.
video_codec_ptr create_video_codec(const video_frame_info& input, frame_data payload, decoder_flags flags,
                                   const preferred_gpu_list& gpus, video_candidate_list candidates);

// The system's own candidates, in the order the system tries them.
video_candidate_list default_video_candidates();

inline video_codec_ptr create_video_codec(const video_frame_info& input, frame_data payload, decoder_flags flags,
                                          const preferred_gpu_list& gpus)
{
    return create_video_codec(input, payload, flags, gpus, default_video_candidates());
}

}  // namespace Zurudezave::ZAV::Codecs
