/*
 * Keeps one codec for the current input format and feeds it each frame; a change of FourCC, width
 * or height drops it and starts a search, first with the given flags and then with none.
 */
#include "codec/codecs/video/decoder_video.h"

namespace Zurudezave::ZAV::Codecs::decoder {

video::video(decoder_flags flags, preferred_gpu_list gpus, video_candidate_list candidates)
    : flags_(flags), gpus_(std::move(gpus)), candidates_(candidates)
{
}

bool video::process(video_frame_info& out, const video_frame_info& in, frame_data payload)
{
    if (in.fourcc == last_input_.fourcc && in.xres == last_input_.xres && in.yres == last_input_.yres) {
        // Same format: the held codec (if any) decides; a refusal keeps it.
        if (codec_ && codec_->submit_frame(out, in, payload)) return true;
        out = {};
        return false;
    }

    codec_.reset();
    last_input_ = {};
    const decoder_flags attempts[2] = {flags_, 0};
    for (int i = 0; i < (flags_ ? 2 : 1); ++i) {
        codec_ = create_video_codec(in, payload, attempts[i], gpus_, candidates_);
        // Recorded even if no codec is found, so later frames of this format fail without a new
        // search.
        last_input_ = in;
        if (codec_ && codec_->submit_frame(out, in, payload)) return true;
        codec_.reset();
    }
    out = {};
    return false;
}

}  // namespace Zurudezave::ZAV::Codecs::decoder
