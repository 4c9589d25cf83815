// Decoding a 1920x1080 H.264 stream to UYVY: through the system's FFmpeg
// codec (libavcodec loaded at run time, the picture written by the colour
// conversion stage), against libavcodec called directly with the picture
// converted by libswscale. Both decoders are opened with the same settings
// (low delay, chunked packets, libavcodec's default single decoding thread)
// and both decode the whole clip, opening included, per iteration. A second
// pair times the one step in which the two paths differ, the conversion of
// one decoded picture to UYVY.
#include "codec/codecs/color/color_conversion.h"
#include "codec/codecs/ffmpeg/ffmpeg_video.h"
#include "codec/codecs/interface/compressed_frame_header.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

using namespace Zurudezave::ZAV;
using namespace Zurudezave::ZAV::Codecs;

namespace {

constexpr int width = 1920;
constexpr int height = 1080;
constexpr int frames = 30;
// UYVY takes two bytes per pixel, four for each pair, so a row is 3840 bytes.
constexpr int uyvy_stride = 2 * width;

// Holds the same frame in two forms: payload is what the system's codec takes, data is what
// libavcodec takes directly. Both are prepared in advance, so no benchmark pays for building them.
struct packet {
    std::vector<std::uint8_t> payload;  // compressed frame header, frame, parameter sets on keyframes
    std::vector<std::uint8_t> data;     // the frame alone
    std::int64_t pts, dts;
    bool keyframe;
};

// Has no packets when the encoder is missing or does not open; the benchmarks check for that
// before they start.
struct clip {
    std::vector<packet> packets;
    std::vector<std::uint8_t> extradata;
};

// A moving pattern with smooth areas and edges, made once per process.
void fill(AVFrame* f, int t)
{
    // Rows are found through linesize, which may be larger than the width. The luma stays within
    // 68 to 208 (128 plus or minus 60, plus 0 or 20), so the cast to a byte cannot wrap.
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = f->data[0] + std::ptrdiff_t(y) * f->linesize[0];
        for (int x = 0; x < width; ++x)
            row[x] = std::uint8_t(128 + 60 * std::sin((x + 8 * t) / 37.0) * std::cos((y - 3 * t) / 23.0) +
                                  (((x + 4 * t) / 64 + y / 64) % 2) * 20);
    }
    // In 4:2:0 each chroma plane has half the width and half the height, 960x540 here.
    for (int y = 0; y < height / 2; ++y)
        for (int x = 0; x < width / 2; ++x) {
            f->data[1][std::ptrdiff_t(y) * f->linesize[1] + x] = std::uint8_t(128 + 40 * std::sin((x + t) / 51.0));
            f->data[2][std::ptrdiff_t(y) * f->linesize[2] + x] = std::uint8_t(128 + 40 * std::cos((y - t) / 43.0));
        }
}

const clip& the_clip()
{
    // Encoding runs on the first call only. That call comes before the timed loops, so its cost is
    // not measured.
    static const clip made = [] {
        clip c;
        av_log_set_level(AV_LOG_ERROR);
        const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
        if (!codec) return c;
        AVCodecContext* e = avcodec_alloc_context3(codec);
        e->width = width;
        e->height = height;
        e->pix_fmt = AV_PIX_FMT_YUV420P;
        e->time_base = AVRational{1, 30};
        // Longer than the 30 frames, so the interval itself asks for no second keyframe.
        e->gop_size = 250;
        // Puts the parameter sets into extradata and not into the packets. Both decoders therefore
        // have to be given them separately: ours at the end of a keyframe's payload, libavcodec
        // through its context.
        e->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        AVDictionary* options = nullptr;
        av_dict_set(&options, "preset", "ultrafast", 0);
        av_dict_set(&options, "tune", "zerolatency", 0);
        av_dict_set(&options, "crf", "20", 0);
        const bool opened = avcodec_open2(e, codec, &options) >= 0;
        // avcodec_open2 leaves the options it did not use in the dictionary, so it has to be freed
        // whether opening worked or not.
        av_dict_free(&options);
        if (!opened) {
            avcodec_free_context(&e);
            return c;
        }
        c.extradata.assign(e->extradata, e->extradata + e->extradata_size);
        AVFrame* f = av_frame_alloc();
        AVPacket* p = av_packet_alloc();
        // Takes every packet the encoder has ready and ends when it wants more input or is
        // finished. It runs after each frame and once more after the flush.
        auto drain = [&] {
            while (avcodec_receive_packet(e, p) == 0) {
                packet k;
                k.data.assign(p->data, p->data + p->size);
                k.pts = p->pts;
                k.dts = p->dts;
                k.keyframe = (p->flags & AV_PKT_FLAG_KEY) != 0;
                compressed_frame_header h;
                h.header_length = compressed_frame_header::fields_size;
                h.fourcc = fourcc("H264");
                h.pts = k.pts;
                h.dts = k.dts;
                h.flags = k.keyframe ? compressed_frame_header::flag_keyframe : 0;
                h.frame_length = std::uint32_t(k.data.size());
                h.extra_length = k.keyframe ? std::uint32_t(c.extradata.size()) : 0;
                // The layout is header, frame, parameter sets. The last part starts at
                // header_length + frame_length and is empty for all but keyframes.
                k.payload.resize(h.header_length + h.frame_length + h.extra_length);
                write_compressed_frame_header(k.payload.data(), h);
                std::memcpy(k.payload.data() + h.header_length, k.data.data(), k.data.size());
                if (h.extra_length)
                    std::memcpy(k.payload.data() + h.header_length + h.frame_length, c.extradata.data(),
                                c.extradata.size());
                c.packets.push_back(std::move(k));
                av_packet_unref(p);
            }
        };
        for (int t = 0; t < frames; ++t) {
            // av_frame_unref at the end of the round clears these fields, so they are set again
            // for each frame. Fresh buffers also keep fill() from writing into a picture the
            // encoder may still refer to.
            f->format = AV_PIX_FMT_YUV420P;
            f->width = width;
            f->height = height;
            av_frame_get_buffer(f, 0);
            fill(f, t);
            f->pts = t;
            avcodec_send_frame(e, f);
            drain();
            av_frame_unref(f);
        }
        // A null frame tells the encoder that the input has ended; the drain after it collects
        // what was held back.
        avcodec_send_frame(e, nullptr);
        drain();
        av_packet_free(&p);
        av_frame_free(&f);
        avcodec_free_context(&e);
        return c;
    }();
    return made;
}

// Owns one output picture. The size is 3840 * 1080 = 4147200 bytes, a multiple of 64 as
// aligned_alloc requires. It must not be copied, since both copies would free the same memory.
struct aligned_picture {
    std::uint8_t* data;
    aligned_picture() : data(static_cast<std::uint8_t*>(std::aligned_alloc(64, std::size_t(uyvy_stride) * height))) {}
    ~aligned_picture() { std::free(data); }
};

video_frame_info input_of(int i)
{
    video_frame_info in{};
    in.size = sizeof(video_frame_info);
    in.fourcc = fourcc("H264");
    in.xres = width;
    in.yres = height;
    in.aspect_ratio = 16.0f / 9.0f;
    in.timestamp = i;
    return in;
}

// The codec is built inside the loop, so opening it is part of the time. The destination picture
// is made once and written over by every frame.
void ours(benchmark::State& state)
{
    const clip& c = the_clip();
    if (c.packets.size() != std::size_t(frames)) {
        state.SkipWithError("no clip");
        return;
    }
    aligned_picture picture;
    for (auto _ : state) {
        // The first packet serves to open the codec because a keyframe's payload carries the
        // parameter sets. It is submitted again as frame 0 below.
        const auto& first = c.packets[0].payload;
        details::video_codec_impl::ffmpeg codec(input_of(0), {first.data(), std::int64_t(first.size())},
                                                decoder_flag_licensed);
        if (codec.not_usable) {
            state.SkipWithError("codec not usable");
            return;
        }
        int pictures = 0;
        for (int i = 0; i < frames; ++i) {
            const auto& payload = c.packets[i].payload;
            // Starts with yres at 0, which stands for no picture. Once submit_frame reports one,
            // the loop fetches until yres is 0 again or a fetch fails; out serves as both the
            // request and the answer.
            video_frame_info out{};
            codec.submit_frame(out, input_of(i), {payload.data(), std::int64_t(payload.size())});
            while (out.yres != 0) {
                out.fourcc = fourcc("UYVY");
                if (!codec.fetch_output(out, out, {picture.data, uyvy_stride})) break;
                ++pictures;
            }
        }
        benchmark::DoNotOptimize(picture.data[0]);
        // Work left undone would look like speed, so a run that does not give 30 pictures for 30
        // packets is reported as an error.
        if (pictures != frames) state.SkipWithError("pictures missing");
    }
    state.SetItemsProcessed(state.iterations() * frames);
}

void direct(benchmark::State& state)
{
    const clip& c = the_clip();
    if (c.packets.size() != std::size_t(frames)) {
        state.SkipWithError("no clip");
        return;
    }
    aligned_picture picture;
    // Nearest-neighbour chroma (each chroma row serves two rows, as in the
    // system's conversion) lets libswscale take its fastest unscaled path;
    // interpolating filters would run its full scaler instead.
    SwsContext* scale = sws_getContext(width, height, AV_PIX_FMT_YUV420P, width, height, AV_PIX_FMT_UYVY422,
                                       SWS_POINT, nullptr, nullptr, nullptr);
    // UYVY is packed into one plane, so only the first pointer and stride are used.
    std::uint8_t* const planes[4] = {picture.data, nullptr, nullptr, nullptr};
    const int strides[4] = {uyvy_stride, 0, 0, 0};
    for (auto _ : state) {
        const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
        AVCodecContext* d = avcodec_alloc_context3(codec);
        d->width = width;
        d->height = height;
        // The context takes ownership and frees this with av_free, so it must come from
        // libavutil's allocator. The zeroed padding is there because the parser may read past the
        // end.
        d->extradata = static_cast<std::uint8_t*>(av_mallocz(c.extradata.size() + AV_INPUT_BUFFER_PADDING_SIZE));
        std::memcpy(d->extradata, c.extradata.data(), c.extradata.size());
        d->extradata_size = int(c.extradata.size());
        d->flags |= AV_CODEC_FLAG_LOW_DELAY;
        d->flags2 |= AV_CODEC_FLAG2_CHUNKS;
        AVPacket* p = av_packet_alloc();
        AVFrame* f = av_frame_alloc();
        avcodec_open2(d, codec, nullptr);
        int pictures = 0;
        for (int i = 0; i < frames; ++i) {
            // The packet only borrows the clip's bytes. libavcodec's field is not const, hence the
            // cast.
            p->data = const_cast<std::uint8_t*>(c.packets[i].data.data());
            p->size = int(c.packets[i].data.size());
            p->pts = c.packets[i].pts;
            p->dts = c.packets[i].dts;
            p->flags = c.packets[i].keyframe ? AV_PKT_FLAG_KEY : 0;
            avcodec_send_packet(d, p);
            while (avcodec_receive_frame(d, f) == 0) {
                sws_scale(scale, f->data, f->linesize, 0, height, planes, strides);
                ++pictures;
            }
        }
        // Lets go of the borrowed bytes before the packet is freed; they belong to the clip.
        p->data = nullptr;
        p->size = 0;
        av_packet_free(&p);
        av_frame_free(&f);
        avcodec_free_context(&d);
        benchmark::DoNotOptimize(picture.data[0]);
        if (pictures != frames) state.SkipWithError("pictures missing");
    }
    sws_freeContext(scale);
    state.SetItemsProcessed(state.iterations() * frames);
}

// The first picture of the clip, decoded once.
const AVFrame* first_picture()
{
    // Decoded once and kept for the whole process. If there is no clip or decoding gives nothing,
    // the frame keeps its unset format, which is what both callers test.
    static AVFrame* const picture = [] {
        AVFrame* f = av_frame_alloc();
        const clip& c = the_clip();
        if (c.packets.empty()) return f;
        const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
        AVCodecContext* d = avcodec_alloc_context3(codec);
        d->extradata = static_cast<std::uint8_t*>(av_mallocz(c.extradata.size() + AV_INPUT_BUFFER_PADDING_SIZE));
        std::memcpy(d->extradata, c.extradata.data(), c.extradata.size());
        d->extradata_size = int(c.extradata.size());
        avcodec_open2(d, codec, nullptr);
        AVPacket* p = av_packet_alloc();
        p->data = const_cast<std::uint8_t*>(c.packets[0].data.data());
        p->size = int(c.packets[0].data.size());
        avcodec_send_packet(d, p);
        // The null packet ends the stream, so the decoder hands out the picture without waiting
        // for further input.
        avcodec_send_packet(d, nullptr);
        avcodec_receive_frame(d, f);
        p->data = nullptr;
        p->size = 0;
        av_packet_free(&p);
        // The frame holds its own reference to the picture's buffers, so it stays valid without
        // the decoder.
        avcodec_free_context(&d);
        return f;
    }();
    return picture;
}

void convert_ours(benchmark::State& state)
{
    const AVFrame* f = first_picture();
    if (f->format != AV_PIX_FMT_YUV420P) {
        state.SkipWithError("no picture");
        return;
    }
    const auto conversion = details::make_color_conversion();
    details::decoded_picture source;
    // Copies pointers and strides, not pixels. The frame has eight slots, of which YUV420P fills
    // the first three.
    for (int i = 0; i < 8; ++i) {
        source.data[i] = f->data[i];
        source.linesize[i] = f->linesize[i];
    }
    video_frame_info wanted = input_of(0);
    // input_of describes the H.264 input; here only the size and the wanted output format matter.
    wanted.fourcc = fourcc("UYVY");
    aligned_picture picture;
    for (auto _ : state) {
        conversion->from_i420(source, wanted, {picture.data, uyvy_stride});
        benchmark::DoNotOptimize(picture.data[0]);
    }
    state.SetItemsProcessed(state.iterations());
}

void convert_swscale(benchmark::State& state)
{
    const AVFrame* f = first_picture();
    if (f->format != AV_PIX_FMT_YUV420P) {
        state.SkipWithError("no picture");
        return;
    }
    // Same flags and formats as in direct(), so this times the very conversion step used there.
    SwsContext* scale = sws_getContext(width, height, AV_PIX_FMT_YUV420P, width, height, AV_PIX_FMT_UYVY422,
                                       SWS_POINT, nullptr, nullptr, nullptr);
    aligned_picture picture;
    std::uint8_t* const planes[4] = {picture.data, nullptr, nullptr, nullptr};
    const int strides[4] = {uyvy_stride, 0, 0, 0};
    for (auto _ : state) {
        sws_scale(scale, f->data, f->linesize, 0, height, planes, strides);
        benchmark::DoNotOptimize(picture.data[0]);
    }
    sws_freeContext(scale);
    state.SetItemsProcessed(state.iterations());
}

}  // namespace

// One iteration here is the whole clip of 30 frames, shown in milliseconds. In the second pair it
// is a single picture, shown in microseconds.
BENCHMARK(direct)->Name("h264_1080p_to_uyvy/libavcodec_and_swscale")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ours)->Name("h264_1080p_to_uyvy/ours")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(convert_ours)->Name("i420_1080p_to_uyvy/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK(convert_swscale)->Name("i420_1080p_to_uyvy/swscale")->Unit(benchmark::kMicrosecond);
