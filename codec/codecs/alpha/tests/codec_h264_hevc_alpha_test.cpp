// The alpha decoder over the FFmpeg codec: double-height H.264 (8-bit) and
// HEVC (10-bit) clips give half-height pictures whose alpha is the lower
// half's luma, in every output the decoder writes; headers that name an
// alpha stream again, or whose lengths leave the payload, are refused; and
// fetches with nothing to write fail. A scripted inner codec shows the
// bounded aspect queue and the fetch that would have written nothing.
#include "codec/codecs/alpha/codec_h264_hevc_alpha.h"
#include "codec/codecs/ffmpeg/ffmpeg_video.h"
#include "codec/codecs/ffmpeg/tests/test_clips.h"
#include "codec/codecs/video/decoder_video.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
}

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace Zurudezave::ZAV::Codecs {
namespace {

using details::video_codec_impl::codec_h264_hevc_alpha;

constexpr int width = 64;
constexpr int height = 48;  // of the video; the coded pictures are twice as high
constexpr int frames = 4;

std::uint8_t alpha_of(int x, int y, int t) { return static_cast<std::uint8_t>(20 + 2 * x + 2 * y + 2 * t); }

// The system's candidates as far as these streams need them.
const video_candidate candidates[] = {ffmpeg_candidate, h264_hevc_alpha_candidate};

struct alpha_stream {
    const char* name;
    std::uint32_t fourcc;        // of the stream
    std::uint32_t inner_fourcc;  // in the payload headers
    bool deep;
};

const alpha_stream a264{"a264", fourcc("A264"), fourcc("H264"), false};
const alpha_stream aevc{"aevc_10bit", fourcc("AEVC"), fourcc("HEVC"), true};

const zav_test::coded_clip& clip_of(const alpha_stream& s)
{
    static const zav_test::coded_clip h264 = zav_test::encode_video(
        "libx264", width, 2 * height, AV_PIX_FMT_YUV420P, frames,
        [](AVFrame* f, int t) { zav_test::fill_wave_420(f, t, height, alpha_of); },
        {{"preset", "ultrafast"}, {"tune", "zerolatency"}, {"crf", "10"}});
    // 10-bit samples: the 8-bit picture times 4.
    static const zav_test::coded_clip hevc = zav_test::encode_video(
        "libx265", width, 2 * height, AV_PIX_FMT_YUV420P10LE, frames,
        [](AVFrame* f, int t) {
            for (int y = 0; y < f->height; ++y)
                for (int x = 0; x < f->width; ++x)
                    reinterpret_cast<std::uint16_t*>(f->data[0] + y * f->linesize[0])[x] =
                        4 * (y >= height ? alpha_of(x, y - height, t) : zav_test::wave_luma(x, y, t));
            for (int y = 0; y < f->height / 2; ++y)
                for (int x = 0; x < f->width / 2; ++x) {
                    const bool alpha = 2 * y >= height;
                    reinterpret_cast<std::uint16_t*>(f->data[1] + y * f->linesize[1])[x] =
                        4 * (alpha ? 128 : zav_test::wave_cb(x, y, t));
                    reinterpret_cast<std::uint16_t*>(f->data[2] + y * f->linesize[2])[x] =
                        4 * (alpha ? 128 : zav_test::wave_cr(x, y, t));
                }
        },
        {{"preset", "ultrafast"}, {"tune", "zerolatency"}, {"crf", "8"}, {"x265-params", "log-level=none"}});
    return s.deep ? hevc : h264;
}

video_frame_info input_of(const alpha_stream& s, int i)
{
    video_frame_info in{};
    in.size = sizeof(video_frame_info);
    in.fourcc = s.fourcc;
    in.xres = width;
    in.yres = height;
    in.aspect_ratio = 1.25f + 0.25f * float(i);
    in.timestamp = 1000 * i;
    return in;
}

std::vector<std::uint8_t> payload_of(const alpha_stream& s, int i)
{
    return zav_test::wrap_payload(s.inner_fourcc, clip_of(s).packets[i], clip_of(s).extradata);
}

frame_data view(const std::vector<std::uint8_t>& bytes) { return {bytes.data(), std::int64_t(bytes.size())}; }

struct error_sum {
    double sum = 0;
    std::size_t count = 0;
    void add(double got, double expected)
    {
        sum += (got - expected) * (got - expected);
        ++count;
    }
    double db() const { return zav_test::psnr_of(sum, count); }
};

// Feeds the clip and hands each announced picture to `check` with its
// record and the codec, which fetches it.
template <class Check>
void for_each_picture(const alpha_stream& s, Check check)
{
    codec_h264_hevc_alpha codec(input_of(s, 0), decoder_flag_licensed, candidates);
    ASSERT_FALSE(codec.not_usable);
    int seen = 0;
    for (int i = 0; i < frames; ++i) {
        const auto payload = payload_of(s, i);
        video_frame_info out{};
        ASSERT_TRUE(codec.submit_frame(out, input_of(s, i), view(payload))) << i;
        while (out.yres != 0) {
            const int t = int(out.timestamp / 1000);
            EXPECT_EQ(out.xres, width);
            EXPECT_EQ(out.yres, height);
            EXPECT_EQ(out.alpha, 1);
            EXPECT_EQ(out.fourcc, s.deep ? fourcc("PA16") : fourcc("UYVA"));
            EXPECT_FLOAT_EQ(out.aspect_ratio, input_of(s, t).aspect_ratio);
            check(codec, out, t);
            ++seen;
        }
    }
    EXPECT_GE(seen, frames - 1);
}

class alpha_output : public ::testing::TestWithParam<alpha_stream> {};

TEST_P(alpha_output, uyva_carries_the_lower_halfs_luma_as_alpha)
{
    const alpha_stream& s = GetParam();
    for_each_picture(s, [&](codec_h264_hevc_alpha& codec, video_frame_info& out, int t) {
        const int stride = 2 * width + 16;
        std::vector<std::uint8_t> picture(std::size_t(stride) * height * 3 / 2, 0xEE);
        out.fourcc = fourcc("UYVA");
        ASSERT_TRUE(codec.fetch_output(out, out, {picture.data(), stride}));
        error_sum colour, alpha;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                colour.add(picture[y * stride + 2 * x + 1], zav_test::wave_luma(x, y, t));
                alpha.add(picture[height * stride + y * (stride / 2) + x], alpha_of(x, y, t));
            }
        EXPECT_GT(colour.db(), 35.0) << t;
        EXPECT_GT(alpha.db(), 35.0) << t;
    });
}

TEST_P(alpha_output, bgra_and_bgrx_carry_the_alpha_in_the_fourth_byte)
{
    const alpha_stream& s = GetParam();
    int n = 0;
    for_each_picture(s, [&](codec_h264_hevc_alpha& codec, video_frame_info& out, int t) {
        const std::uint32_t wanted = n++ % 2 ? fourcc("BGRX") : fourcc("RGBA");
        const int stride = 4 * width;
        std::vector<std::uint8_t> picture(std::size_t(stride) * height, 0xEE);
        out.fourcc = wanted;
        ASSERT_TRUE(codec.fetch_output(out, out, {picture.data(), stride}));
        error_sum colour, alpha;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                // Luma alone would be grey; the green channel follows it most.
                const double l = 1.164 * (zav_test::wave_luma(x, y, t) - 16);
                const double cb = zav_test::wave_cb(x / 2, y / 2, t) - 128.0;
                const double cr = zav_test::wave_cr(x / 2, y / 2, t) - 128.0;
                colour.add(picture[y * stride + 4 * x + 1], std::clamp(l - 0.213 * cb - 0.533 * cr, 0.0, 255.0));
                alpha.add(picture[y * stride + 4 * x + 3], alpha_of(x, y, t));
            }
        EXPECT_GT(colour.db(), 33.0) << t;
        EXPECT_GT(alpha.db(), 35.0) << t;
    });
}

INSTANTIATE_TEST_SUITE_P(streams, alpha_output, ::testing::Values(a264, aevc),
                         [](const auto& info) { return std::string(info.param.name); });

// The outputs without a separate alpha plane: the colour picture's luma
// where each layout keeps it.
struct luma_layout {
    std::uint32_t fourcc;
    int rows;        // destination rows per picture row (planes below the first)
    int step;        // bytes per pixel in the first plane
    int offset;      // of the luma byte (the high byte of 16-bit samples)
};

TEST_P(alpha_output, outputs_without_alpha_keep_the_colour_picture)
{
    const alpha_stream& s = GetParam();
    const std::vector<luma_layout> layouts =
        s.deep ? std::vector<luma_layout>{{fourcc("UYVY"), 1, 2, 1}, {fourcc("P216"), 2, 2, 1}}
               : std::vector<luma_layout>{{fourcc("UYVY"), 1, 2, 1}, {fourcc("NV12"), 2, 1, 0}};
    int n = 0;
    for_each_picture(s, [&](codec_h264_hevc_alpha& codec, video_frame_info& out, int t) {
        const luma_layout& layout = layouts[n++ % layouts.size()];
        const int stride = 2 * width + 16;
        std::vector<std::uint8_t> picture(std::size_t(stride) * height * layout.rows, 0xEE);
        out.fourcc = layout.fourcc;
        ASSERT_TRUE(codec.fetch_output(out, out, {picture.data(), stride}));
        error_sum luma;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                luma.add(picture[y * stride + layout.step * x + layout.offset], zav_test::wave_luma(x, y, t));
        EXPECT_GT(luma.db(), 35.0) << std::string(reinterpret_cast<const char*>(&layout.fourcc), 4);
    });
}

TEST(alpha_decoder, a_10_bit_stream_fetched_as_pa16_has_three_planes_of_one_stride)
{
    for_each_picture(aevc, [&](codec_h264_hevc_alpha& codec, video_frame_info& out, int t) {
        const int stride = 2 * width + 32;
        std::vector<std::uint8_t> picture(std::size_t(stride) * height * 3, 0xEE);
        ASSERT_TRUE(codec.fetch_output(out, out, {picture.data(), stride}));
        error_sum luma, alpha;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                std::uint16_t l, a;
                std::memcpy(&l, &picture[y * stride + 2 * x], 2);
                std::memcpy(&a, &picture[(2 * height + y) * stride + 2 * x], 2);
                luma.add(l / 256.0, zav_test::wave_luma(x, y, t));
                alpha.add(a / 256.0, alpha_of(x, y, t));
            }
        EXPECT_GT(luma.db(), 35.0);
        EXPECT_GT(alpha.db(), 35.0);
        // Between the planes only the rows' padding is left alone.
        EXPECT_EQ(picture[stride - 1], 0xEE);
    });
}

TEST(alpha_decoder, takes_only_alpha_streams)
{
    for (std::uint32_t code : {fourcc("H264"), fourcc("HEVC"), fourcc("UYVA"), 0u}) {
        video_frame_info in = input_of(a264, 0);
        in.fourcc = code;
        EXPECT_TRUE(codec_h264_hevc_alpha(in, decoder_flag_licensed, candidates).not_usable);
    }
    // Through the factory, after the ordinary decoders have declined.
    const auto payload = payload_of(a264, 0);
    EXPECT_TRUE(create_video_codec(input_of(a264, 0), view(payload), decoder_flag_licensed, {}, candidates));
}

TEST(alpha_decoder, an_inner_header_naming_an_alpha_stream_again_is_refused)
{
    // Were the inner stream taken as given, the inner decoder would build an
    // alpha decoder for it, and that one another, until the stack ran out.
    for (std::uint32_t inner : {fourcc("A264"), fourcc("AEVC"), fourcc("VP90"), fourcc("KVQ0")}) {
        zav_test::coded_packet packet = clip_of(a264).packets[0];
        const auto payload = zav_test::wrap_payload(inner, packet, clip_of(a264).extradata);
        codec_h264_hevc_alpha codec(input_of(a264, 0), decoder_flag_licensed, candidates);
        video_frame_info out{};
        EXPECT_FALSE(codec.submit_frame(out, input_of(a264, 0), view(payload)));
        EXPECT_TRUE(is_empty(out));
        decoder::video front(decoder_flag_licensed, {}, candidates);
        EXPECT_FALSE(front.process(out, input_of(a264, 0), view(payload)));
    }
}

TEST(alpha_decoder, headers_whose_lengths_leave_the_payload_are_refused)
{
    const auto good = payload_of(a264, 0);
    codec_h264_hevc_alpha codec(input_of(a264, 0), decoder_flag_licensed, candidates);
    for (const auto& [offset, value] : {std::pair{0, std::uint32_t(good.size() + 1)}, std::pair{36, 0x7FFFFFFFu},
                                        std::pair{40, std::uint32_t(good.size())}}) {
        std::vector<std::uint8_t> bad = good;  // exactly the payload's size
        std::memcpy(bad.data() + offset, &value, 4);
        video_frame_info out{};
        EXPECT_FALSE(codec.submit_frame(out, input_of(a264, 0), view(bad))) << offset;
    }
    video_frame_info out{};
    EXPECT_FALSE(codec.submit_frame(out, input_of(a264, 0), {good.data(), 20}));
    EXPECT_FALSE(codec.submit_frame(out, input_of(a264, 0), {}));
    // A sound frame still decodes.
    EXPECT_TRUE(codec.submit_frame(out, input_of(a264, 0), view(good)));
    EXPECT_EQ(out.yres, height);
}

TEST(alpha_decoder, fetches_that_would_write_nothing_fail)
{
    codec_h264_hevc_alpha codec(input_of(a264, 0), decoder_flag_licensed, candidates);
    const int stride = 4 * width;
    std::vector<std::uint8_t> picture(std::size_t(stride) * height * 2, 0xEE);
    video_frame_info wanted = input_of(a264, 0);
    wanted.fourcc = fourcc("UYVA");
    video_frame_info out{};
    // No inner codec yet.
    EXPECT_FALSE(codec.fetch_output(out, wanted, {picture.data(), stride}));

    const auto payload = payload_of(a264, 0);
    ASSERT_TRUE(codec.submit_frame(out, input_of(a264, 0), view(payload)));
    ASSERT_EQ(out.yres, height);
    // A destination row too short for the picture: refused before writing.
    wanted.fourcc = fourcc("BGRA");
    EXPECT_FALSE(codec.fetch_output(out, wanted, {picture.data(), 4 * width - 4}));
    EXPECT_TRUE(std::all_of(picture.begin(), picture.end(), [](std::uint8_t b) { return b == 0xEE; }));
    // The picture was consumed by that attempt; with nothing announced the
    // next fetch writes nothing and fails.
    wanted.fourcc = fourcc("UYVA");
    EXPECT_FALSE(codec.fetch_output(out, wanted, {picture.data(), stride}));

    // A FourCC outside the tables fails too.
    const auto next = payload_of(a264, 1);
    ASSERT_TRUE(codec.submit_frame(out, input_of(a264, 1), view(next)));
    ASSERT_EQ(out.yres, height);
    wanted.fourcc = fourcc("YUY2");
    EXPECT_FALSE(codec.fetch_output(out, wanted, {picture.data(), stride}));
    EXPECT_TRUE(std::all_of(picture.begin(), picture.end(), [](std::uint8_t b) { return b == 0xEE; }));
}

// An inner codec that takes every H264 frame, announces a picture only from
// frame `silent` on, and whose fetch claims success without writing.
int silent = 0;
int taken = 0;

struct scripted_inner : codec_interface::video {
    bool not_usable = false;
    bool submit_frame(video_frame_info& out, const video_frame_info& in, frame_data) override
    {
        out = ++taken > silent ? in : video_frame_info{};
        if (out.yres) out.fourcc = fourcc("UYVY");
        return true;
    }
    bool fetch_output(video_frame_info& out, const video_frame_info&, frame_buffer) override
    {
        out = {};
        return true;
    }
};

video_codec_ptr scripted_candidate(video_candidate_request& r)
{
    if (r.input.fourcc != fourcc("H264")) return {};
    return make_usable<scripted_inner>();
}

TEST(alpha_decoder, aspects_of_pictures_never_delivered_do_not_pile_up)
{
    static const video_candidate scripted[] = {scripted_candidate};
    silent = 1000;
    taken = 0;
    codec_h264_hevc_alpha codec(input_of(a264, 0), 0, scripted);
    std::uint8_t header[44] = {};
    const compressed_frame_header h{44, fourcc("H264")};
    write_compressed_frame_header(header, h);
    video_frame_info in = input_of(a264, 0);
    video_frame_info out{};
    for (int i = 0; i <= silent; ++i) {
        in.aspect_ratio = float(i);
        ASSERT_TRUE(codec.submit_frame(out, in, {header, sizeof header}));
    }
    // The first picture gets the oldest aspect still kept.
    ASSERT_EQ(out.yres, height);
    EXPECT_FLOAT_EQ(out.aspect_ratio, float(silent + 1 - codec_h264_hevc_alpha::aspect_limit));

    // A fetch whose inner codec claims success for a picture that was never
    // announced is not passed on as a picture.
    std::vector<std::uint8_t> picture(std::size_t(2 * width) * height * 2);
    ASSERT_TRUE(codec.fetch_output(out, out, {picture.data(), 2 * width}));  // the announced one
    EXPECT_TRUE(is_empty(out));
    video_frame_info wanted = input_of(a264, 0);
    wanted.fourcc = fourcc("UYVA");
    EXPECT_FALSE(codec.fetch_output(out, wanted, {picture.data(), 2 * width}));
}

}  // namespace
}  // namespace Zurudezave::ZAV::Codecs
