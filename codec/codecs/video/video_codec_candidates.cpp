// The system's video codecs in the order the factory tries them.
#include "codec/codecs/video/video_codec_factory.h"

namespace Zurudezave::ZAV::Codecs {

namespace {

const video_candidate system_candidates[] = {
    nullptr,
};

}  // namespace

video_candidate_list default_video_candidates()
{
    return video_candidate_list(system_candidates, 0);
}

}  // namespace Zurudezave::ZAV::Codecs
