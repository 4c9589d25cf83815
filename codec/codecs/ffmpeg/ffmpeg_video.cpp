#include "codec/codecs/ffmpeg/ffmpeg_video.h"

#include "codec/codecs/ffmpeg/codec_extradata.h"
#include "codec/codecs/interface/compressed_frame_header.h"

#include <climits>
#include <cmath>

namespace Zurudezave::ZAV::Codecs {

namespace details::video_codec_impl {

namespace {

// The shortest row, in bytes, of the first plane the conversion stage writes
// for a FourCC of the given width; 0 for a FourCC it does not produce. The
// other planes (NV12 and P216 chroma, the UYVA alpha) are no longer.
std::int64_t row_bytes(std::uint32_t code, std::int32_t width)
{
    switch (code) {
    case fourcc("NV12"): return width;
    case fourcc("UYVY"):
    case fourcc("UYVA"):
    case fourcc("P216"): return std::int64_t(width) * 2;
    case fourcc("BGRA"):
    case fourcc("BGRX"):
    case fourcc("RGBA"):
    case fourcc("RGBX"): return std::int64_t(width) * 4;
    default: return 0;
    }
}

// The pixel aspect the decoder starts from: the display aspect times the
// height, over the height. An aspect that does not give a number of the
// context's range leaves it unknown.
AVRational sample_aspect_of(const video_frame_info& input)
{
    if (input.yres <= 0) return AVRational{0, 1};
    const double numerator = double(input.yres) * double(input.aspect_ratio) + 0.5;
    if (!(numerator >= 0.0 && numerator < double(INT_MAX))) return AVRational{0, 1};
    return AVRational{static_cast<int>(numerator), input.yres};
}

}  // namespace

AVCodecID ffmpeg::codec_id_of(std::uint32_t code)
{
    switch (code) {
    case fourcc("H264"): return AV_CODEC_ID_H264;
    case fourcc("HEVC"): return AV_CODEC_ID_HEVC;
    case fourcc("VP90"): return AV_CODEC_ID_VP9;
    default: return AV_CODEC_ID_NONE;
    }
}

ffmpeg::ffmpeg(const video_frame_info& input, frame_data payload, decoder_flags flags, const ffmpeg_dynamic_loading& av)
    : av_(av)
{
    not_usable = true;
    if (!av_.ready() || !(flags & decoder_flag_licensed)) return;
    const AVCodecID id = codec_id_of(input.fourcc);
    if (id == AV_CODEC_ID_NONE) return;
    const auto frame = read_compressed_frame_header(payload);
    if (!frame) return;

    const AVCodec* codec = av_.avcodec_find_decoder(id);
    if (!codec) return;
    context_ = av_.avcodec_alloc_context3(codec);
    if (!context_) return;
    context_->codec_tag = input.fourcc;
    context_->width = input.xres;
    context_->height = input.yres;
    context_->sample_aspect_ratio = sample_aspect_of(input);
    if (frame->header.keyframe() && !set_codec_extradata(av_, context_, frame->extra)) return;
    // A picture leaves as soon as it is decoded, and a packet may be part of
    // a picture.
    context_->flags |= AV_CODEC_FLAG_LOW_DELAY;
    context_->flags2 |= AV_CODEC_FLAG2_CHUNKS;
    packet_ = av_.av_packet_alloc();
    frame_ = av_.av_frame_alloc();
    if (!packet_ || !frame_) return;
    if (av_.avcodec_open2(context_, codec, nullptr) < 0) return;

    conversion_ = make_color_conversion();
    if (!conversion_) return;
    fourcc_ = input.fourcc;
    not_usable = false;
}

ffmpeg::~ffmpeg()
{
    if (context_) av_.avcodec_free_context(&context_);
    if (frame_) av_.av_frame_free(&frame_);
    if (packet_) av_.av_packet_free(&packet_);
}

bool ffmpeg::submit_frame(video_frame_info& out, const video_frame_info& in, frame_data payload)
{
    const video_frame_info input = in;  // `out` may be the same record
    out = {};
    if (not_usable || input.fourcc != fourcc_) return false;
    const auto frame = read_compressed_frame_header(payload);
    if (!frame || !send_compressed_frame(av_, context_, packet_, *frame)) return false;

    time_stamps_.push({frame->header.dts, input.timecode, input.timestamp, input.metadata ? input.metadata : ""});
    return receive(out, input);
}

// Success with an all-zero record when the decoder needs more input; any
// other decoder error is a failure. A picture's times are those of the packet
// with its decoding time stamp; older records are dropped on the way.
bool ffmpeg::receive(video_frame_info& out, const video_frame_info& templ)
{
    const int result = av_.avcodec_receive_frame(context_, frame_);
    if (result != 0) {
        out = {};
        return result == AVERROR(EAGAIN);
    }
    out = templ;
    out.xres = frame_->width;
    out.yres = frame_->height;
    out.alpha = frame_->format == AV_PIX_FMT_YUVA422P;
    switch (frame_->format) {
    case AV_PIX_FMT_YUV420P10LE:
    case AV_PIX_FMT_P010LE: out.fourcc = fourcc("P216"); break;
    case AV_PIX_FMT_YUVA422P: out.fourcc = fourcc("UYVA"); break;
    default: out.fourcc = fourcc("UYVY"); break;
    }
    if (const time_stamp* match = time_stamps_.match(frame_->pkt_dts)) {
        out.timecode = match->timecode;
        out.timestamp = match->timestamp;
        out.metadata = match->metadata.empty() ? nullptr : match->metadata.c_str();
    }
    return true;
}

bool ffmpeg::fetch_output(video_frame_info& out, const video_frame_info& wanted, frame_buffer destination)
{
    const video_frame_info want = wanted;  // `out` may be the same record
    out = {};
    if (not_usable) return false;
    // No picture held (none decoded, or already fetched) or another size:
    // nothing is written, which is a failure.
    if (frame_->width <= 0 || frame_->height <= 0 || frame_->width != want.xres || frame_->height != want.yres)
        return false;
    const std::int64_t row = row_bytes(want.fourcc, want.xres);
    if (row == 0 || !destination.data || destination.stride() < row) return false;

    decoded_picture picture;
    for (int i = 0; i < 8; ++i) {
        picture.data[i] = frame_->data[i];
        picture.linesize[i] = frame_->linesize[i];
    }
    bool converted = false;
    switch (frame_->format) {
    case AV_PIX_FMT_YUV420P:
    case AV_PIX_FMT_YUVJ420P: converted = conversion_->from_i420(picture, want, destination); break;
    case AV_PIX_FMT_YUV422P: converted = conversion_->from_i422(picture, want, destination); break;
    case AV_PIX_FMT_YUVA422P: converted = conversion_->from_i422_alpha(picture, want, destination); break;
    case AV_PIX_FMT_NV12: converted = conversion_->from_nv12(picture, want, destination); break;
    case AV_PIX_FMT_YUV420P10LE: converted = conversion_->from_i010(picture, want, destination); break;
    case AV_PIX_FMT_P010LE: converted = conversion_->from_p016(picture, want, destination); break;
    default: break;
    }
    if (!converted) return false;
    return receive(out, want);
}

}  // namespace details::video_codec_impl

video_codec_ptr ffmpeg_candidate(video_candidate_request& request)
{
    return make_usable<details::video_codec_impl::ffmpeg>(request.input, request.payload, request.flags);
}

}  // namespace Zurudezave::ZAV::Codecs
