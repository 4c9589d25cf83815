/*
 * Returns the codec of the first candidate that yields one, and otherwise calls itself with fewer
 * restrictions.
 */
#include "codec/codecs/video/video_codec_factory.h"

namespace Zurudezave::ZAV::Codecs {

video_codec_ptr create_video_codec(const video_frame_info& input, frame_data payload, decoder_flags flags,
                                   const preferred_gpu_list& gpus, video_candidate_list candidates)
{
    video_candidate_request request{input, payload, flags, gpus, candidates};
    for (video_candidate candidate : candidates) {
        if (video_codec_ptr codec = candidate(request)) return codec;
    }
    static const preferred_gpu_list no_gpus;
    // The retry passes an empty list, so this branch cannot repeat.
    if (!gpus.empty() && request.gpu_left_out) return create_video_codec(input, payload, flags, no_gpus, candidates);
    // Only the licensed bit survives, so the next call fails this test and the recursion ends.
    if (flags & ~decoder_flag_licensed)
        return create_video_codec(input, payload, flags & decoder_flag_licensed, no_gpus, candidates);
    return {};
}

}  // namespace Zurudezave::ZAV::Codecs
