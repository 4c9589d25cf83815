#include "codec/codecs/ffmpeg/codec_extradata.h"

#include <climits>
#include <cstring>

namespace Zurudezave::ZAV::Codecs::details {

bool set_codec_extradata(const ffmpeg_dynamic_loading& av, AVCodecContext* context, frame_data extra)
{
    if (!extra.data || extra.length <= 0) return true;
    if (extra.length > INT_MAX - AV_INPUT_BUFFER_PADDING_SIZE) return false;
    const int size = static_cast<int>(extra.length);
    if (!context->extradata || context->extradata_size != size) {
        av.av_free(context->extradata);
        context->extradata_size = 0;
        context->extradata = static_cast<std::uint8_t*>(av.av_mallocz(std::size_t(size) + AV_INPUT_BUFFER_PADDING_SIZE));
        if (!context->extradata) return false;
        context->extradata_size = size;
    }
    std::memcpy(context->extradata, extra.data, std::size_t(size));
    return true;
}

}  // namespace Zurudezave::ZAV::Codecs::details
