/*
 * Turns a codec choice into an open encoder behind the video_encoder interface, owned by the
 * caller.
 */
#include "tools/zav-test-source/video_encoder.h"

#include "tools/zav-test-source/h264_encoder.h"
#include "tools/zav-test-source/kvq2_encoder.h"

namespace Zurudezave::ZAV::TestSource {

std::unique_ptr<video_encoder> open_video_encoder(e_codec codec, const std::string& name, int width, int height,
                                                  int rate_n, int rate_d, std::string* error, char kvq_mode)
{
    if (codec == e_codec::kvq2) return kvq2_encoder::open(width, height, error, kvq_mode);
    // Any codec other than kvq2 lands here, so a new one needs its own branch above.
    return h264_encoder::open(name, width, height, rate_n, rate_d, error);
}

}  // namespace Zurudezave::ZAV::TestSource
