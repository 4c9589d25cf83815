// The FFmpeg video decoder on clips made by libavcodec's H.264 and HEVC
// encoders: pictures in UYVY and BGRA close to the source with the times of
// their frames; the "licensed" rule; the intra codec's FourCCs refused;
// headers whose lengths leave the payload refused; fetches that write
// nothing reported as failures.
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
#include <map>
#include <string>

namespace Zurudezave::ZAV::Codecs {
namespace {

using details::video_codec_impl::ffmpeg;

// The codec names the formats and decoders it handles; these are the codes
// the system's other FFmpeg builds give them, and this build's headers agree
// except for P010LE, one higher here.
static_assert(AV_PIX_FMT_YUV420P == 0 && AV_PIX_FMT_YUVJ420P == 12 && AV_PIX_FMT_YUV422P == 4);
static_assert(AV_PIX_FMT_NV12 == 23 && AV_PIX_FMT_YUV420P10LE == 62 && AV_PIX_FMT_YUVA422P == 78);
static_assert(AV_PIX_FMT_P010LE == 159);
static_assert(AV_CODEC_ID_H264 == 27 && AV_CODEC_ID_HEVC == 173);

// Both sizes are even, so the 4:2:0 chroma planes are exactly 32 x 24 and x / 2, y / 2 address
// them without a remainder at the edges.
constexpr int width = 64;
constexpr int height = 48;
constexpr int frames = 6;

// The name is also the key of clip_of's cache and the suffix of the test's name, so it must be
// unique and made of letters and digits.
struct stream_case {
    const char* name;
    const char* encoder;
    std::uint32_t fourcc;
    std::vector<std::pair<std::string, std::string>> options;
};

// The zerolatency tuning does without B-frames and lookahead, so packets come out in display
// order, one per picture. The low crf keeps coding loss well below what the PSNR limit allows.
const stream_case streams[] = {
    {"h264", "libx264", fourcc("H264"), {{"preset", "ultrafast"}, {"tune", "zerolatency"}, {"crf", "12"}}},
    {"hevc", "libx265", fourcc("HEVC"),
     {{"preset", "ultrafast"}, {"tune", "zerolatency"}, {"crf", "12"}, {"x265-params", "log-level=none"}}},
};

const zav_test::coded_clip& clip_of(const stream_case& s)
{
    static std::map<std::string, zav_test::coded_clip> made;
    auto [it, fresh] = made.try_emplace(s.name);
    // try_emplace adds an empty clip for a new name and reports it as fresh, so each stream is
    // encoded once per process, even if the encoder is absent and the clip stays empty. References
    // into a std::map survive later insertions, so returning one is sound.
    if (fresh)
        it->second = zav_test::encode_video(
            s.encoder, width, height, AV_PIX_FMT_YUV420P, frames,
            [](AVFrame* f, int t) { zav_test::fill_wave_420(f, t); }, s.options);
    return it->second;
}

// The record a source sends with frame i.
video_frame_info input_of(std::uint32_t code, int i, int w = width, int h = height)
{
    video_frame_info in{};
    in.size = sizeof(video_frame_info);
    in.fourcc = code;
    in.xres = w;
    in.yres = h;
    in.frame_rate_n = 25;
    in.frame_rate_d = 1;
    in.aspect_ratio = float(w) / float(h);
    in.timecode = 1000 + i;
    // 400000 units of 100 ns are the 40 ms of a frame at 25 per second. Frame 3 gets timecode 1003
    // and timestamp 1200007, which frame_index_of turns back into 3.
    in.timestamp = 400000 * i + 7;
    return in;
}

int frame_index_of(const video_frame_info& out) { return int((out.timestamp - 7) / 400000); }

struct picture {
    video_frame_info info;
    std::vector<std::uint8_t> bytes;
};

// Every picture of the clip, fetched in `wanted` with `bytes_per_pixel` x
// width bytes a row plus some padding.
std::vector<picture> decode_all(codec_interface::video& codec, std::uint32_t code, const zav_test::coded_clip& clip,
                                std::uint32_t wanted, int bytes_per_pixel)
{
    std::vector<picture> pictures;
    for (int i = 0; i < int(clip.packets.size()); ++i) {
        const auto payload = zav_test::wrap_payload(code, clip.packets[i], clip.extradata);
        const video_frame_info in = input_of(code, i);
        video_frame_info out{};
        EXPECT_TRUE(codec.submit_frame(out, in, {payload.data(), std::int64_t(payload.size())})) << "frame " << i;
        // A yres of 0 means no picture is waiting. Each fetch overwrites out with the next
        // picture's record or an empty one, so the loop takes everything a packet produced.
        while (out.yres != 0) {
            picture p;
            // Saved before out.fourcc is changed, so info keeps the format the codec itself
            // offered. The tests rely on this when they expect UYVY for BGRA fetches as well.
            p.info = out;
            // The 32 spare bytes make rows of 160 bytes for UYVY and 288 for BGRA. The two PSNR
            // functions compute the same strides on their own, so a change here must be made there
            // too.
            const int stride = bytes_per_pixel * out.xres + 32;
            p.bytes.assign(std::size_t(stride) * out.yres, 0xEE);
            // The wanted record is the output record itself, as callers do.
            out.fourcc = wanted;
            EXPECT_TRUE(codec.fetch_output(out, out, {p.bytes.data(), stride}));
            pictures.push_back(std::move(p));
        }
    }
    return pictures;
}

double uyvy_psnr(const picture& p, int t)
{
    const int stride = 2 * width + 32;
    double error = 0;
    std::size_t count = 0;
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* row = p.bytes.data() + std::ptrdiff_t(y) * stride;
        for (int x = 0; x < width; ++x) {
            const double dy = row[2 * x + 1] - zav_test::wave_luma(x, y, t);
            // UYVY stores Cb, Y, Cr, Y for two pixels: the even byte of a pixel is Cb for even x
            // and Cr for odd x. For x = 5, byte 11 is luma and byte 10 is the Cr of chroma column
            // 2. Two rows share a source chroma row because the clip is 4:2:0.
            const int source_chroma = x % 2 == 0 ? zav_test::wave_cb(x / 2, y / 2, t) : zav_test::wave_cr(x / 2, y / 2, t);
            const double dc = row[2 * x] - source_chroma;
            error += dy * dy + dc * dc;
            count += 2;
        }
    }
    return zav_test::psnr_of(error, count);
}

double bgra_psnr(const picture& p, int t)
{
    const int stride = 4 * width + 32;
    double error = 0;
    std::size_t count = 0;
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* row = p.bytes.data() + std::ptrdiff_t(y) * stride;
        for (int x = 0; x < width; ++x) {
            // BT.709, video range.
            const double l = 1.164 * (zav_test::wave_luma(x, y, t) - 16);
            const double cb = zav_test::wave_cb(x / 2, y / 2, t) - 128.0;
            const double cr = zav_test::wave_cr(x / 2, y / 2, t) - 128.0;
            // The factor 1.164 is 255 / 219 and stretches video range to full range. With neutral
            // chroma a luma of 128 gives 1.164 * 112 = 130.4 in all three channels.
            const double rgb[3] = {l + 1.793 * cr, l - 0.213 * cb - 0.533 * cr, l + 2.112 * cb};
            const double bgr[3] = {rgb[2], rgb[1], rgb[0]};
            for (int c = 0; c < 3; ++c) {
                // The formula can leave the byte range, as luma 198 with Cr 168 gives a red of
                // 283.6. The decoder can store at most 255, so the expected value is clamped
                // before comparing.
                const double d = row[4 * x + c] - std::clamp(bgr[c], 0.0, 255.0);
                error += d * d;
                ++count;
            }
            // The source has no alpha, so every pixel must come out opaque.
            EXPECT_EQ(row[4 * x + 3], 255);
        }
        // The row padding is not written.
        EXPECT_EQ(row[4 * width], 0xEE);
    }
    return zav_test::psnr_of(error, count);
}

class ffmpeg_stream : public ::testing::TestWithParam<stream_case> {};

TEST_P(ffmpeg_stream, decodes_to_uyvy_and_bgra_close_to_the_source_with_the_frames_times)
{
    const stream_case& s = GetParam();
    const zav_test::coded_clip& clip = clip_of(s);
    // Checked before packets[0] is used: a missing encoder yields an empty clip, and the test
    // should stop there.
    ASSERT_EQ(int(clip.packets.size()), frames);
    ASSERT_FALSE(clip.extradata.empty());
    const auto first = zav_test::wrap_payload(s.fourcc, clip.packets[0], clip.extradata);
    const frame_data first_payload{first.data(), std::int64_t(first.size())};

    for (const auto& [wanted, bytes] : {std::pair{fourcc("UYVY"), 2}, std::pair{fourcc("BGRA"), 4}}) {
        // Through the factory with an explicit list, as the system builds it.
        const video_candidate only_ffmpeg[] = {ffmpeg_candidate};
        // Each output format gets a new codec, because decoding has to start again from the
        // keyframe that carries the extradata.
        video_codec_ptr codec =
            create_video_codec(input_of(s.fourcc, 0), first_payload, decoder_flag_licensed, {}, only_ffmpeg);
        ASSERT_TRUE(codec);
        const auto pictures = decode_all(*codec, s.fourcc, clip, wanted, bytes);
        // decode_all only submits packets and never signals the end of the stream, so one picture
        // may still be held back in the decoder.
        ASSERT_GE(pictures.size(), std::size_t(frames - 1));
        for (const picture& p : pictures) {
            // The source picture is picked by the returned timestamp, not by the position in the
            // list. A picture with another frame's time is thus compared with the wrong wave and
            // fails the PSNR check.
            const int t = frame_index_of(p.info);
            ASSERT_GE(t, 0);
            ASSERT_LT(t, frames);
            EXPECT_EQ(p.info.timecode, 1000 + t);
            EXPECT_EQ(p.info.fourcc, fourcc("UYVY"));
            EXPECT_EQ(p.info.xres, width);
            EXPECT_EQ(p.info.yres, height);
            EXPECT_EQ(p.info.alpha, 0);
            const double db = wanted == fourcc("UYVY") ? uyvy_psnr(p, t) : bgra_psnr(p, t);
            // For a peak of 255, 35 dB is a mean squared error of about 20.6, or roughly 4.5 steps
            // per sample.
            EXPECT_GT(db, 35.0) << s.name << " frame " << t;
        }
    }
}

TEST_P(ffmpeg_stream, needs_the_licensed_flag)
{
    const stream_case& s = GetParam();
    const zav_test::coded_clip& clip = clip_of(s);
    ASSERT_FALSE(clip.packets.empty());
    const auto first = zav_test::wrap_payload(s.fourcc, clip.packets[0], clip.extradata);
    const frame_data payload{first.data(), std::int64_t(first.size())};
    // The bit of value 4 alone decides: 0 to 3 and 8 lack it, while 4 to 7 have it with each
    // combination of the two lower bits.
    for (decoder_flags flags : {0, 1, 2, 3, 8}) EXPECT_TRUE(ffmpeg(input_of(s.fourcc, 0), payload, flags).not_usable);
    for (decoder_flags flags : {4, 5, 6, 7}) EXPECT_FALSE(ffmpeg(input_of(s.fourcc, 0), payload, flags).not_usable);
}

INSTANTIATE_TEST_SUITE_P(clips, ffmpeg_stream, ::testing::ValuesIn(streams),
                         [](const auto& info) { return std::string(info.param.name); });

// Tests that need H.264 rely on it being the first entry of streams, so keep it there when adding
// cases.
const stream_case& h264() { return streams[0]; }

std::vector<std::uint8_t> h264_payload(int i)
{
    const zav_test::coded_clip& clip = clip_of(h264());
    return zav_test::wrap_payload(fourcc("H264"), clip.packets[i], clip.extradata);
}

TEST(ffmpeg_video, takes_no_intra_codec_frames_and_no_other_fourcc)
{
    // The 44 in the first byte is the little-endian header length. The zeros after it give empty
    // frame and extra data, so the lengths are consistent and the FourCC must be the reason for
    // the refusal.
    std::uint8_t payload[64] = {44};  // a sound header with no frame data
    for (const std::uint32_t code : {fourcc("KVQ0"), fourcc("KVQ2"), fourcc("KVQ3"), fourcc("KVQ7"), fourcc("KVQ1"),
                                     fourcc("A264"), fourcc("AEVC"), fourcc("M2V1"), fourcc("UYVY")}) {
        EXPECT_TRUE(ffmpeg(input_of(code, 0), {payload, sizeof payload}, decoder_flag_licensed).not_usable)
            << std::string(reinterpret_cast<const char*>(&code), 4);
    }
    // The positive counterpart: the lookup is not limited to the two codecs the clips use.
    EXPECT_EQ(ffmpeg::codec_id_of(fourcc("VP90")), AV_CODEC_ID_VP9);
}

TEST(ffmpeg_video, refuses_headers_whose_lengths_leave_the_payload)
{
    const auto good = h264_payload(0);
    // A working codec kept through all cases, so that each bad payload is tried on the constructor
    // and on submit_frame of a running decoder.
    ffmpeg codec(input_of(fourcc("H264"), 0), {good.data(), std::int64_t(good.size())}, decoder_flag_licensed);
    ASSERT_FALSE(codec.not_usable);

    struct bad_case {
        const char* name;
        std::size_t offset;  // of the 32-bit field changed
        std::uint32_t value;
    };
    const auto frame_length = std::uint32_t(clip_of(h264()).packets[0].data.size());
    // Offsets 0, 36 and 40 hold the header, frame and extra lengths. The last value tests for
    // overflow: in 32 bits 44 + frame + 0xFFFFFFF0 wraps to frame + 28, which would seem to fit,
    // so the lengths must be added or compared without wrapping.
    const bad_case cases[] = {
        {"header length beyond the payload", 0, std::uint32_t(good.size() + 1)},
        {"header length below its fields", 0, 43},
        {"frame data beyond the payload", 36, frame_length + 1000},
        {"extra data beyond the payload", 40, 0xFFFFFFF0u},
    };
    for (const bad_case& c : cases) {
        // A copy of exactly the payload's size, so that any read past it is seen.
        std::vector<std::uint8_t> bad = good;
        std::memcpy(bad.data() + c.offset, &c.value, 4);
        const frame_data payload{bad.data(), std::int64_t(bad.size())};
        EXPECT_TRUE(ffmpeg(input_of(fourcc("H264"), 0), payload, decoder_flag_licensed).not_usable) << c.name;
        video_frame_info out{};
        // A nonzero height beforehand proves that a refused submit clears the output record and
        // does not just leave it alone. Callers that loop on yres depend on that.
        out.yres = 99;
        EXPECT_FALSE(codec.submit_frame(out, input_of(fourcc("H264"), 0), payload)) << c.name;
        EXPECT_TRUE(is_empty(out)) << c.name;
    }
    // Shorter than the header's fields, negative and missing payloads.
    for (const frame_data payload : {frame_data{good.data(), 43}, frame_data{good.data(), -1}, frame_data{}}) {
        // The fields take 44 bytes, so a size of 43 is the largest that is too short.
        video_frame_info out{};
        EXPECT_TRUE(ffmpeg(input_of(fourcc("H264"), 0), payload, decoder_flag_licensed).not_usable);
        EXPECT_FALSE(codec.submit_frame(out, input_of(fourcc("H264"), 0), payload));
    }
    // The codec still decodes the sound frame afterwards.
    video_frame_info out{};
    EXPECT_TRUE(codec.submit_frame(out, input_of(fourcc("H264"), 0), {good.data(), std::int64_t(good.size())}));
    EXPECT_EQ(out.yres, height);
}

TEST(ffmpeg_video, fetches_that_write_nothing_fail)
{
    const auto first = h264_payload(0);
    const frame_data payload{first.data(), std::int64_t(first.size())};
    ffmpeg codec(input_of(fourcc("H264"), 0), payload, decoder_flag_licensed);
    ASSERT_FALSE(codec.not_usable);
    const int stride = 4 * width;
    // Rows of 256 bytes fit BGRA exactly and UYVY with room to spare. The doubled height leaves
    // space for the request with two extra rows, so a wrongly accepted one would show as changed
    // bytes.
    std::vector<std::uint8_t> buffer(std::size_t(stride) * height * 2, 0xEE);
    const frame_buffer destination{buffer.data(), stride};

    video_frame_info wanted = input_of(fourcc("H264"), 0);
    wanted.fourcc = fourcc("UYVY");
    video_frame_info out{};
    // Nothing decoded yet.
    EXPECT_FALSE(codec.fetch_output(out, wanted, destination));

    ASSERT_TRUE(codec.submit_frame(out, input_of(fourcc("H264"), 0), payload));
    ASSERT_EQ(out.yres, height);
    struct refusal {
        const char* name;
        std::uint32_t fourcc;
        int xres;
        int yres;
        std::int64_t stride;
    };
    // Every row differs from the valid request in its format, size or stride. For BGRA a row needs
    // 4 * 64 = 256 bytes, so 255 is the first stride too small.
    const refusal refusals[] = {
        {"a FourCC the stage does not write", fourcc("YUY2"), width, height, stride},
        {"AYUV", fourcc("AYUV"), width, height, stride},
        {"another width", fourcc("UYVY"), width / 2, height, stride},
        {"another height", fourcc("UYVY"), width, height + 2, stride},
        {"a row shorter than the picture's", fourcc("BGRA"), width, height, 4 * width - 1},
        {"a negative stride", fourcc("UYVY"), width, height, -stride},
    };
    for (const refusal& r : refusals) {
        video_frame_info w = wanted;
        w.fourcc = r.fourcc;
        w.xres = r.xres;
        w.yres = r.yres;
        EXPECT_FALSE(codec.fetch_output(out, w, {buffer.data(), r.stride})) << r.name;
        // A refused fetch empties out although the picture stays in the codec. Later requests are
        // therefore built from wanted, since out no longer describes the picture.
        EXPECT_TRUE(is_empty(out));
        EXPECT_TRUE(std::all_of(buffer.begin(), buffer.end(), [](std::uint8_t b) { return b == 0xEE; })) << r.name;
    }
    // The picture is still there for a sound request, and once fetched it is
    // gone: a second fetch writes nothing and fails.
    EXPECT_TRUE(codec.fetch_output(out, wanted, destination));
    // No second picture was waiting, so the successful fetch reports an empty record, the same
    // sign that ends the loop in decode_all.
    EXPECT_TRUE(is_empty(out));
    EXPECT_FALSE(codec.fetch_output(out, wanted, destination));
}

TEST(ffmpeg_video, a_decoder_front_with_the_ffmpeg_candidate_decodes_the_stream)
{
    const video_candidate only_ffmpeg[] = {ffmpeg_candidate};
    decoder::video front(decoder_flag_licensed, {}, only_ffmpeg);
    const char* text = "<frame id=\"3\"/>";
    std::vector<std::uint8_t> picture_bytes(std::size_t(2 * width) * height);
    for (int i = 0; i < frames; ++i) {
        const auto payload = h264_payload(i);
        video_frame_info in = input_of(fourcc("H264"), i);
        // Only frame 3 carries text, so the null checks on the other frames also show that it does
        // not stick to frame 4 and later.
        in.metadata = i == 3 ? text : nullptr;
        video_frame_info out{};
        ASSERT_TRUE(front.process(out, in, {payload.data(), std::int64_t(payload.size())}));
        ASSERT_EQ(out.yres, height);
        // Stricter than the PSNR test: each packet must deliver its own picture at once, which
        // holds because the stream is encoded without reordering.
        EXPECT_EQ(frame_index_of(out), i);
        if (i == 3) {
            // The metadata text travels with its picture, as a copy.
            ASSERT_NE(out.metadata, nullptr);
            EXPECT_NE(out.metadata, text);
            EXPECT_STREQ(out.metadata, text);
        } else {
            EXPECT_EQ(out.metadata, nullptr);
        }
        // Copying the reported record keeps the size that fetch_output insists on, so only the
        // format has to be chosen. The rows are packed here, 128 bytes without padding.
        video_frame_info want = out;
        want.fourcc = fourcc("UYVY");
        ASSERT_TRUE(front.codec()->fetch_output(out, want, {picture_bytes.data(), 2 * width}));
    }
    // Without the licensed flag no codec takes the stream.
    decoder::video unlicensed(decoder_flag_software, {}, only_ffmpeg);
    // Frame 0 is a keyframe with its extradata, the same payload the first front accepted, so just
    // the flags can explain the refusal.
    const auto payload = h264_payload(0);
    video_frame_info out{};
    EXPECT_FALSE(unlicensed.process(out, input_of(fourcc("H264"), 0), {payload.data(), std::int64_t(payload.size())}));
}

}  // namespace
}  // namespace Zurudezave::ZAV::Codecs
