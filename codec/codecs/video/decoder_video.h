#pragma once
// The decoder front: one codec per input format, rebuilt when the format
// (FourCC or size) changes. Used by one thread at a time.
#include "codec/codecs/video/video_codec_factory.h"

namespace Zurudezave::ZAV::Codecs::decoder {

class video {
public:
    video(decoder_flags flags, preferred_gpu_list gpus, video_candidate_list candidates = default_video_candidates());

    // Pushes one frame through the held codec, or finds a codec when the
    // format changed. Meaning of the result and of `out` as submit_frame.
    bool process(video_frame_info& out, const video_frame_info& in, frame_data payload);

    // The held codec; its owner calls fetch_output on it directly.
    const video_codec_ptr& codec() const { return codec_; }

private:
    video_frame_info last_input_{};
    video_codec_ptr codec_;
    decoder_flags flags_;
    preferred_gpu_list gpus_;
    video_candidate_list candidates_;
};

}  // namespace Zurudezave::ZAV::Codecs::decoder
