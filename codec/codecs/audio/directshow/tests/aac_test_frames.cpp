/*
 * Builds AAC test input and the output expected from it, both through libavcodec. encode_sine
 * turns a generated tone into raw packets plus the decoder configuration, wrap puts one such
 * packet and the configuration behind a compressed frame header, and decode_reference runs the
 * same raw packets through libavcodec's decoder to get planar float. The functions share nothing
 * but the encoded_stream passed between them. encode_sine also sets libavcodec's log level, which
 * holds for the whole process. A missing encoder or a codec that fails to open ends in a
 * runtime_error.
 */
#include "codec/codecs/audio/directshow/tests/aac_test_frames.h"

#include "codec/codecs/interface/compressed_frame_header.h"
#include "codec/codecs/interface/frame_info.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
}

#include <cmath>
#include <cstring>
#include <stdexcept>

namespace aac_test {

namespace {

void take_packets(AVCodecContext* ctx, AVPacket* pkt, encoded_stream& out)
{
    // Any nonzero result ends the loop, be it "needs more input" or "end of stream". The encoder
    // may give no packet for the first frame it is sent, so finding none is normal.
    while (avcodec_receive_packet(ctx, pkt) == 0) {
        out.frames.emplace_back(pkt->data, pkt->data + pkt->size);
        av_packet_unref(pkt);
    }
}

}  // namespace

encoded_stream encode_sine(int frames, int sample_rate, int channels)
{
    encoded_stream out;
    out.sample_rate = sample_rate;
    out.channels = channels;
    av_log_set_level(AV_LOG_ERROR);
    const AVCodec* codec = avcodec_find_encoder_by_name("aac");
    if (!codec) throw std::runtime_error("no AAC encoder");
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    ctx->sample_fmt = AV_SAMPLE_FMT_FLTP;
    ctx->sample_rate = sample_rate;
    av_channel_layout_default(&ctx->ch_layout, channels);
    ctx->bit_rate = 64000 * channels;
    // With this flag the encoder puts the AudioSpecificConfig into extradata when it is opened, so
    // the copy into out.config has to come after avcodec_open2.
    ctx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(ctx, codec, nullptr) < 0) throw std::runtime_error("AAC encoder refused");
    out.config.assign(ctx->extradata, ctx->extradata + ctx->extradata_size);

    AVFrame* frame = av_frame_alloc();
    frame->format = AV_SAMPLE_FMT_FLTP;
    frame->nb_samples = ctx->frame_size;
    av_channel_layout_copy(&frame->ch_layout, &ctx->ch_layout);
    frame->sample_rate = sample_rate;
    av_frame_get_buffer(frame, 0);
    AVPacket* pkt = av_packet_alloc();
    long t = 0;
    for (int f = 0; f < frames; ++f) {
        // The encoder may still hold a reference to the buffer of the previous send. This call
        // gives the frame its own copy in that case, so the new samples can't change audio already
        // handed over.
        av_frame_make_writable(frame);
        // t runs on across frames, so the tone has no jump at frame borders. Channel c gets 440 *
        // (c + 1) Hz, 440 and 880 for stereo, so swapped channels differ in content.
        for (int k = 0; k < frame->nb_samples; ++k, ++t)
            for (int c = 0; c < channels; ++c)
                reinterpret_cast<float*>(frame->data[c])[k] =
                    0.4f * float(std::sin(2 * M_PI * 440.0 * (c + 1) * double(t) / sample_rate));
        frame->pts = t;
        avcodec_send_frame(ctx, frame);
        take_packets(ctx, pkt, out);
    }
    // A null frame starts the flush: packets the encoder held back come out now, so the stream can
    // have more packets than frames sent.
    avcodec_send_frame(ctx, nullptr);
    take_packets(ctx, pkt, out);
    av_packet_free(&pkt);
    av_frame_free(&frame);
    avcodec_free_context(&ctx);
    return out;
}

std::vector<std::uint8_t> wrap(const std::vector<std::uint8_t>& frame, const std::vector<std::uint8_t>& config)
{
    using namespace Zurudezave::ZAV::Codecs;
    compressed_frame_header h;
    h.header_length = compressed_frame_header::fields_size;
    h.fourcc = Zurudezave::ZAV::audio_fourcc_aac;
    h.flags = config.empty() ? 0 : compressed_frame_header::flag_keyframe;
    h.frame_length = std::uint32_t(frame.size());
    h.extra_length = std::uint32_t(config.size());
    std::vector<std::uint8_t> out(h.header_length + frame.size() + config.size());
    write_compressed_frame_header(out.data(), h);
    // Both copies are skipped for an empty vector, whose data() may be null, which memcpy doesn't
    // allow even for zero bytes.
    if (!frame.empty()) std::memcpy(out.data() + h.header_length, frame.data(), frame.size());
    if (!config.empty()) std::memcpy(out.data() + h.header_length + frame.size(), config.data(), config.size());
    return out;
}

std::vector<std::vector<std::vector<float>>> decode_reference(const encoded_stream& stream)
{
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_AAC);
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    // The context frees extradata itself, so it has to come from libavutil's allocator. The zeroed
    // padding is needed because the bitstream reader may read past the end.
    ctx->extradata = static_cast<std::uint8_t*>(av_mallocz(stream.config.size() + AV_INPUT_BUFFER_PADDING_SIZE));
    std::memcpy(ctx->extradata, stream.config.data(), stream.config.size());
    ctx->extradata_size = int(stream.config.size());
    if (avcodec_open2(ctx, codec, nullptr) < 0) throw std::runtime_error("AAC decoder refused");
    std::vector<std::vector<std::vector<float>>> out;
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    for (const auto& f : stream.frames) {
        av_new_packet(pkt, int(f.size()));
        std::memcpy(pkt->data, f.data(), f.size());
        avcodec_send_packet(ctx, pkt);
        av_packet_unref(pkt);
        while (avcodec_receive_frame(ctx, frame) == 0) {
            std::vector<std::vector<float>> channels;
            for (int c = 0; c < frame->ch_layout.nb_channels; ++c) {
                // extended_data reaches all planes of a planar frame, while data holds a fixed
                // number of pointers.
                const float* p = reinterpret_cast<const float*>(frame->extended_data[c]);
                channels.emplace_back(p, p + frame->nb_samples);
            }
            out.push_back(std::move(channels));
            av_frame_unref(frame);
        }
    }
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avcodec_free_context(&ctx);
    return out;
}

}  // namespace aac_test
