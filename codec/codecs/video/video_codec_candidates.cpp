// The system's video codecs in the order the factory tries them.
#include "codec/codecs/video/video_codec_factory.h"

#include "codec/codecs/alpha/codec_h264_hevc_alpha.h"
#include "codec/codecs/ffmpeg/ffmpeg_video.h"
#include "codec/codecs/mediafoundation/codec_d3dva_mft.h"
#include "codec/codecs/mediafoundation/codec_sw_mft.h"
#include "codec/codecs/nvidia/codec_nvidia.h"
#include "codec/codecs/vantrel/compress.h"
#include "codec/codecs/vantrel/decompress.h"

namespace Zurudezave::ZAV::Codecs {

namespace {

// The order decides the result, because the factory stops at the first candidate that returns a
// codec; the ones after it are not even constructed.
const video_candidate system_candidates[] = {
    vantrel_decompress_candidate,
    vantrel_compress_candidate,
    codec_nvidia_candidate,
    codec_d3dva_mft_candidate,
    ffmpeg_candidate,
    codec_sw_mft_candidate,
    h264_hevc_alpha_candidate,
};

}  // namespace

video_candidate_list default_video_candidates()
{
    // The returned span owns nothing; it stays valid because the array has static storage.
    return system_candidates;
}

}  // namespace Zurudezave::ZAV::Codecs
