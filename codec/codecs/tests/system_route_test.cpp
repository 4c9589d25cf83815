// The system's own candidate table on this machine: the GPU and media-
// transform decoders find no platform, so H.264 goes to FFmpeg, and only with
// the "licensed" flag; an alpha stream reaches the alpha decoder.
#include "codec/codecs/alpha/codec_h264_hevc_alpha.h"
#include "codec/codecs/ffmpeg/ffmpeg_video.h"
#include "codec/codecs/ffmpeg/tests/test_clips.h"
#include "codec/codecs/video/decoder_video.h"

extern "C" {
#include <libavutil/pixfmt.h>
}

#include <gtest/gtest.h>

#include <vector>

namespace Zurudezave::ZAV::Codecs {
namespace {

constexpr int width = 64, height = 48;

const zav_test::coded_clip& clip(int coded_height)
{
    static const zav_test::coded_clip plain = zav_test::encode_video(
        "libx264", width, height, AV_PIX_FMT_YUV420P, 3, [](AVFrame* f, int t) { zav_test::fill_wave_420(f, t); },
        {{"preset", "ultrafast"}, {"tune", "zerolatency"}});
    static const zav_test::coded_clip doubled = zav_test::encode_video(
        "libx264", width, 2 * height, AV_PIX_FMT_YUV420P, 3,
        [](AVFrame* f, int t) { zav_test::fill_wave_420(f, t, height, [](int, int, int) -> std::uint8_t { return 200; }); },
        {{"preset", "ultrafast"}, {"tune", "zerolatency"}});
    return coded_height == height ? plain : doubled;
}

// Pushes the clip through the decoder front and fetches every picture as
// UYVY; returns how many came out, or -1 when a frame was refused.
int decode_all(decoder::video& front, std::uint32_t stream, std::uint32_t inner, int coded_height)
{
    const zav_test::coded_clip& c = clip(coded_height);
    if (c.packets.empty()) return -2;
    video_frame_info in{};
    in.fourcc = stream;
    in.xres = width;
    in.yres = height;
    int pictures = 0;
    for (const auto& packet : c.packets) {
        const std::vector<std::uint8_t> payload = zav_test::wrap_payload(inner, packet, c.extradata);
        video_frame_info out{};
        if (!front.process(out, in, {payload.data(), std::int64_t(payload.size())})) return -1;
        while (out.yres) {
            EXPECT_EQ(out.xres, width);
            EXPECT_EQ(out.yres, height);
            video_frame_info wanted = out;
            wanted.fourcc = fourcc("UYVY");
            std::vector<std::uint8_t> picture(std::size_t(2 * width) * height);
            if (!front.codec()->fetch_output(out, wanted, {picture.data(), 2 * width})) return -1;
            ++pictures;
        }
    }
    return pictures;
}

TEST(system_candidates, h264_decodes_through_ffmpeg_with_the_licensed_flag_only)
{
    decoder::video licensed(decoder_flag_licensed, {});
    EXPECT_GT(decode_all(licensed, fourcc("H264"), fourcc("H264"), height), 0);
    EXPECT_NE(dynamic_cast<details::video_codec_impl::ffmpeg*>(licensed.codec().get()), nullptr);

    // Hardware asked for, none present: the factory's retry keeps "licensed".
    decoder::video hardware(decoder_flag_hardware | decoder_flag_licensed, {{"Any adapter", preferred_gpu::e_substr}});
    EXPECT_GT(decode_all(hardware, fourcc("H264"), fourcc("H264"), height), 0);

    decoder::video unlicensed(0, {});
    EXPECT_EQ(decode_all(unlicensed, fourcc("H264"), fourcc("H264"), height), -1);
    EXPECT_FALSE(unlicensed.codec());
}

TEST(system_candidates, alpha_stream_reaches_the_alpha_decoder)
{
    decoder::video front(decoder_flag_licensed, {});
    EXPECT_GT(decode_all(front, fourcc("A264"), fourcc("H264"), 2 * height), 0);
    EXPECT_NE(dynamic_cast<details::video_codec_impl::codec_h264_hevc_alpha*>(front.codec().get()), nullptr);
}

}  // namespace
}  // namespace Zurudezave::ZAV::Codecs
