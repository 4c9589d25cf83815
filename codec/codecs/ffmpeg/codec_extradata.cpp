/*
 * Stores a keyframe's extra data in the codec context and then sends the coded payload through a
 * packet that the caller keeps and reuses.
 */
#include "codec/codecs/ffmpeg/codec_extradata.h"

#include <climits>
#include <cstring>

namespace Zurudezave::ZAV::Codecs::details {

bool set_codec_extradata(const ffmpeg_dynamic_loading& av, AVCodecContext* context, frame_data extra)
{
    if (!extra.data || extra.length <= 0) return true;
    // Leaves room for the padding, so that size plus padding still fits in an int.
    if (extra.length > INT_MAX - AV_INPUT_BUFFER_PADDING_SIZE) return false;
    const int size = static_cast<int>(extra.length);
    if (!context->extradata || context->extradata_size != size) {
        av.av_free(context->extradata);
        // Cleared before the allocation, so a failure leaves a null pointer with size 0 and not a
        // stale length.
        context->extradata_size = 0;
        context->extradata = static_cast<std::uint8_t*>(av.av_mallocz(std::size_t(size) + AV_INPUT_BUFFER_PADDING_SIZE));
        if (!context->extradata) return false;
        context->extradata_size = size;
    }
    std::memcpy(context->extradata, extra.data, std::size_t(size));
    return true;
}

bool send_compressed_frame(const ffmpeg_dynamic_loading& av, AVCodecContext* context, AVPacket* packet,
                           const compressed_frame& frame)
{
    if (frame.frame.length > INT_MAX) return false;
    if (frame.header.keyframe() && !set_codec_extradata(av, context, frame.extra)) return false;
    packet->data = const_cast<std::uint8_t*>(frame.frame.data);
    packet->size = static_cast<int>(frame.frame.length);
    packet->pts = frame.header.pts;
    packet->dts = frame.header.dts;
    packet->flags = frame.header.keyframe() ? AV_PKT_FLAG_KEY : 0;
    const int sent = av.avcodec_send_packet(context, packet);
    // The packet outlives this call but the payload belongs to the caller, so the borrowed pointer
    // is dropped whether or not the decoder took it.
    packet->data = nullptr;
    packet->size = 0;
    return sent >= 0;
}

}  // namespace Zurudezave::ZAV::Codecs::details
