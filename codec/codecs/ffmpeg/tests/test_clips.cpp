/*
 * Encodes short clips in memory with libavcodec, wraps their packets in the payload layout the
 * codecs read, and supplies the test pictures and the PSNR measure. The two encode functions
 * configure a context and hand it to run_encoder, which has the caller's filler paint each frame
 * and collects the packets through drain. The wave functions depend on nothing but position and
 * time, so a test can recompute the source of any decoded picture without storing it. If an
 * encoder is missing or does not open, the clip comes back empty, and callers have to check for
 * that.
 */
#include "codec/codecs/ffmpeg/tests/test_clips.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
}

#include <cmath>
#include <cstring>

namespace zav_test {

namespace {

void drain(AVCodecContext* context, AVPacket* packet, coded_clip& clip)
{
    // Any nonzero result ends the loop: the encoder wants more input, has reached its end after
    // the flush, or failed. The bytes are copied because av_packet_unref gives the buffer up.
    while (avcodec_receive_packet(context, packet) == 0) {
        coded_packet p;
        p.data.assign(packet->data, packet->data + packet->size);
        p.pts = packet->pts;
        p.dts = packet->dts;
        p.keyframe = (packet->flags & AV_PKT_FLAG_KEY) != 0;
        clip.packets.push_back(std::move(p));
        av_packet_unref(packet);
    }
}

coded_clip run_encoder(AVCodecContext* context, const AVCodec* codec, int frames, const frame_filler& fill,
                       AVDictionary** options)
{
    coded_clip clip;
    // Must be set before avcodec_open2. It makes the encoder put its configuration into extradata,
    // which wrap_payload sends separately, and not into the stream.
    context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(context, codec, options) < 0) return clip;
    if (context->extradata_size > 0)
        clip.extradata.assign(context->extradata, context->extradata + context->extradata_size);
    AVFrame* frame = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    for (int i = 0; i < frames; ++i) {
        // The format and size must be in place before av_frame_get_buffer, which allocates from
        // them. They are set on each pass because av_frame_unref resets the frame.
        frame->format = context->codec_type == AVMEDIA_TYPE_VIDEO ? int(context->pix_fmt) : int(context->sample_fmt);
        if (context->codec_type == AVMEDIA_TYPE_VIDEO) {
            frame->width = context->width;
            frame->height = context->height;
        } else {
            frame->nb_samples = context->frame_size;
            av_channel_layout_copy(&frame->ch_layout, &context->ch_layout);
            frame->sample_rate = context->sample_rate;
        }
        av_frame_get_buffer(frame, 0);
        fill(frame, i);
        // Counts in the context's time_base: one tick per picture for video, one per sample for
        // audio, so audio frame 2 starts at 2048 when frame_size is 1024.
        frame->pts = context->codec_type == AVMEDIA_TYPE_VIDEO ? i : std::int64_t(i) * context->frame_size;
        avcodec_send_frame(context, frame);
        drain(context, packet, clip);
        av_frame_unref(frame);
    }
    // A null frame starts the flush, which releases packets the encoder still holds. A clip can
    // therefore have more packets than frames.
    avcodec_send_frame(context, nullptr);
    drain(context, packet, clip);
    av_packet_free(&packet);
    av_frame_free(&frame);
    return clip;
}

}  // namespace

coded_clip encode_video(const char* encoder, int width, int height, int pixel_format, int frames,
                        const frame_filler& fill, const std::vector<std::pair<std::string, std::string>>& options)
{
    av_log_set_level(AV_LOG_ERROR);  // the encoders' statistics are noise here
    const AVCodec* codec = avcodec_find_encoder_by_name(encoder);
    if (!codec) return {};
    AVCodecContext* context = avcodec_alloc_context3(codec);
    context->width = width;
    context->height = height;
    context->pix_fmt = static_cast<AVPixelFormat>(pixel_format);
    context->time_base = AVRational{1, 25};
    context->framerate = AVRational{25, 1};
    // Longer than the clips, so no periodic keyframe falls inside them and later payloads go
    // without extradata.
    context->gop_size = 250;
    context->thread_count = 1;
    AVDictionary* dictionary = nullptr;
    for (const auto& [name, value] : options) av_dict_set(&dictionary, name.c_str(), value.c_str(), 0);
    // avcodec_open2 replaces the dictionary with the entries it did not use, hence the address
    // here and the free afterwards.
    coded_clip clip = run_encoder(context, codec, frames, fill, &dictionary);
    av_dict_free(&dictionary);
    avcodec_free_context(&context);
    return clip;
}

coded_clip encode_aac(int sample_rate, int channels, int frames, const frame_filler& fill)
{
    const AVCodec* codec = avcodec_find_encoder_by_name("aac");
    if (!codec) return {};
    AVCodecContext* context = avcodec_alloc_context3(codec);
    context->sample_rate = sample_rate;
    context->sample_fmt = AV_SAMPLE_FMT_FLTP;
    context->bit_rate = 128000;
    av_channel_layout_default(&context->ch_layout, channels);
    context->time_base = AVRational{1, sample_rate};
    coded_clip clip = run_encoder(context, codec, frames, fill, nullptr);
    avcodec_free_context(&context);
    return clip;
}

std::vector<std::uint8_t> wrap_payload(std::uint32_t fourcc, const coded_packet& packet,
                                       const std::vector<std::uint8_t>& extradata)
{
    using Zurudezave::ZAV::Codecs::compressed_frame_header;
    compressed_frame_header header;
    header.header_length = compressed_frame_header::fields_size;
    header.fourcc = fourcc;
    header.pts = packet.pts;
    header.dts = packet.dts;
    header.flags = packet.keyframe ? compressed_frame_header::flag_keyframe : 0;
    header.frame_length = static_cast<std::uint32_t>(packet.data.size());
    header.extra_length = packet.keyframe ? static_cast<std::uint32_t>(extradata.size()) : 0;
    // Layout: header, frame data, then extradata. A 500-byte keyframe with 40 bytes of extradata
    // takes 44 + 500 + 40 = 584 bytes.
    std::vector<std::uint8_t> payload(header.header_length + header.frame_length + header.extra_length);
    Zurudezave::ZAV::Codecs::write_compressed_frame_header(payload.data(), header);
    std::memcpy(payload.data() + header.header_length, packet.data.data(), packet.data.size());
    if (header.extra_length)
        std::memcpy(payload.data() + header.header_length + header.frame_length, extradata.data(), extradata.size());
    return payload;
}

std::uint8_t wave_luma(int x, int y, int t)
{
    // Stays within 58 to 198, inside video range, so neither the rounding to a byte nor the codec
    // clips it.
    const double v = 128.0 + 70.0 * std::sin((x + 2.0 * t) / 11.0) * std::cos((y + t) / 9.0);
    return static_cast<std::uint8_t>(std::lround(v));
}

// Here and in wave_cr, x and y count chroma samples, half the luma coordinates. Values stay within
// 88 to 168.
std::uint8_t wave_cb(int x, int y, int t)
{
    return static_cast<std::uint8_t>(std::lround(128.0 + 40.0 * std::sin((x + t + y / 3.0) / 13.0)));
}

std::uint8_t wave_cr(int x, int y, int t)
{
    return static_cast<std::uint8_t>(std::lround(128.0 + 40.0 * std::cos((y - t - x / 4.0) / 11.0)));
}

// Luma rows from alpha_row down hold an alpha picture. With alpha_row at or beyond the height,
// alpha_of is not called.
void fill_wave_420(AVFrame* frame, int t, int alpha_row, std::uint8_t (*alpha_of)(int, int, int))
{
    for (int y = 0; y < frame->height; ++y) {
        std::uint8_t* row = frame->data[0] + std::ptrdiff_t(y) * frame->linesize[0];
        for (int x = 0; x < frame->width; ++x)
            row[x] = y >= alpha_row ? alpha_of(x, y - alpha_row, t) : wave_luma(x, y, t);
    }
    for (int y = 0; y < frame->height / 2; ++y) {
        std::uint8_t* cb = frame->data[1] + std::ptrdiff_t(y) * frame->linesize[1];
        std::uint8_t* cr = frame->data[2] + std::ptrdiff_t(y) * frame->linesize[2];
        for (int x = 0; x < frame->width / 2; ++x) {
            // Chroma row y covers luma rows 2y and 2y + 1, so an alpha_row of 48 makes chroma
            // neutral from row 24.
            const bool alpha = 2 * y >= alpha_row;
            cb[x] = alpha ? 128 : wave_cb(x, y, t);
            cr[x] = alpha ? 128 : wave_cr(x, y, t);
        }
    }
}

double psnr_of(double squared_error_sum, std::size_t count, double peak)
{
    // An exact match would divide by zero below, so it gets a fixed high value. For comparison, a
    // mean squared error of 1 at peak 255 is 48.1 dB.
    if (count == 0 || squared_error_sum <= 0.0) return 99.0;
    return 10.0 * std::log10(peak * peak / (squared_error_sum / double(count)));
}

}  // namespace zav_test
