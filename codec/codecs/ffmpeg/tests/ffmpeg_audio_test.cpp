// The FFmpeg AAC decoder on a clip made by libavcodec's AAC encoder: planar
// float with the frames' times; fetches that do not match the block, or
// whose channels would overlap, write nothing; sample formats that are not
// float or 16-bit are not passed off as float.
#include "codec/codecs/ffmpeg/ffmpeg_audio.h"
#include "codec/codecs/ffmpeg/tests/test_clips.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/samplefmt.h>
}

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>

namespace Zurudezave::ZAV::Codecs {
namespace {

using details::audio_codec_impl::ffmpeg;

// At 48000 Hz an AAC frame of 1024 samples lasts 21.3333 ms, which is the step of 213333 (units of
// 100 ns) that input_of puts between timestamps.
constexpr int rate = 48000;
constexpr int channels = 2;
constexpr int frames = 8;

// A 1 kHz tone at half scale on the left, a quarter on the right.
float tone(int channel, std::int64_t sample)
{
    return float((channel == 0 ? 0.5 : 0.25) * std::sin(2.0 * std::numbers::pi * 1000.0 * double(sample) / rate));
}

// Encoded on the first call and then shared by the tests through the static, so callers get a
// const reference and copy a packet before changing it.
const zav_test::coded_clip& clip()
{
    static const zav_test::coded_clip made = zav_test::encode_aac(rate, channels, frames, [](AVFrame* f, int i) {
        for (int c = 0; c < channels; ++c) {
            auto* samples = reinterpret_cast<float*>(f->extended_data[c]);
            // The sample number runs on across frames (frame 1 starts at sample 1024), so the tone
            // has no phase jump at frame borders that would spread its energy.
            for (int k = 0; k < f->nb_samples; ++k) samples[k] = tone(c, std::int64_t(i) * f->nb_samples + k);
        }
    });
    return made;
}

audio_frame_info input_of(int i)
{
    audio_frame_info in{};
    in.size = sizeof(audio_frame_info);
    in.fourcc = audio_fourcc_aac;
    in.no_channels = channels;
    in.sample_rate = rate;
    in.timecode = 50 + i;
    // Both times grow with i from odd starting values, so a block's time identifies its frame:
    // frame 2 gets timecode 52 and timestamp 426669.
    in.timestamp = 213333 * i + 3;
    return in;
}

std::vector<std::uint8_t> payload_of(int i)
{
    zav_test::coded_packet p = clip().packets[i];
    // wrap_payload appends the extradata to keyframes only, so overriding the flag on this copy
    // keeps it out of every payload but the first. The index i must be below the clip's packet
    // count.
    p.keyframe = i == 0;  // the configuration travels with the first frame
    return zav_test::wrap_payload(audio_fourcc_aac, p, clip().extradata);
}

TEST(ffmpeg_audio, decodes_aac_to_planar_float_with_the_frames_times)
{
    ASSERT_GE(int(clip().packets.size()), frames);
    ASSERT_FALSE(clip().extradata.empty());
    const auto first = payload_of(0);
    const audio_frame_info input = input_of(0);
    audio_candidate_request request{input, {first.data(), std::int64_t(first.size())}, decoder_flag_licensed};
    audio_codec_ptr codec = ffmpeg_audio_candidate(request);
    ASSERT_TRUE(codec);

    double energy[channels] = {};
    int blocks = 0;
    for (int i = 0; i < frames; ++i) {
        const auto payload = payload_of(i);
        audio_frame_info out{};
        ASSERT_TRUE(codec->submit_frame(out, input_of(i), {payload.data(), std::int64_t(payload.size())}));
        // A submit may yield no block at all, which no_samples == 0 reports. Each fetch overwrites
        // out with what is waiting next, and that ends the loop.
        while (out.no_samples != 0) {
            EXPECT_EQ(out.fourcc, fourcc("FLTp"));
            EXPECT_EQ(out.no_channels, std::uint32_t(channels));
            EXPECT_EQ(out.no_samples, 1024u);
            EXPECT_EQ(out.data_size, 1024u * channels * 4);
            // The index comes from the block's own time and not from i, since the decoder may hand
            // out a block later than its packet: timestamp 640002 gives 639999 / 213333 = 3.
            const int index = int((out.timestamp - 3) / 213333);
            EXPECT_EQ(out.timecode, 50 + index);
            // Channels 4 KiB plus a gap apart; the gap stays untouched.
            constexpr int distance = 1024 * 4 + 64;
            // Two channels of 4096 + 64 bytes make 8320 bytes, all preset to 0xEE so that a write
            // into a gap shows up.
            std::vector<std::uint8_t> block(distance * channels, 0xEE);
            out.fourcc = fourcc("FLTp");
            ASSERT_TRUE(codec->fetch_output(out, out, {block.data(), distance}));
            for (int c = 0; c < channels; ++c) {
                const auto* s = reinterpret_cast<const float*>(block.data() + c * distance);
                // The encoder's start-up delay makes the first blocks quiet;
                // the later ones carry the tone's energy.
                if (index >= 3)
                    for (int k = 0; k < 1024; ++k) energy[c] += double(s[k]) * s[k];
                EXPECT_EQ(block[c * distance + 4096], 0xEE);
            }
            // Counted once per block, not per channel, because the means below divide each
            // channel's sum by 1024 * blocks.
            if (index >= 3) ++blocks;
        }
    }
    // Also guards the divisions below. The left channel's 0.5 gives 0.25 / 2 = 0.125, accepted
    // from 0.1 to 0.15.
    ASSERT_GT(blocks, 0);
    // Mean square of a sine of amplitude a is a^2 / 2.
    EXPECT_NEAR(energy[0] / (1024.0 * blocks), 0.125, 0.125 * 0.2);
    // The right channel's 0.25 gives 0.0625 / 2 = 0.03125. Swapped or duplicated channels would
    // miss these bounds by a factor of four.
    EXPECT_NEAR(energy[1] / (1024.0 * blocks), 0.03125, 0.03125 * 0.2);
}

TEST(ffmpeg_audio, fetches_that_do_not_fit_the_block_write_nothing)
{
    const auto first = payload_of(0);
    ffmpeg codec(input_of(0), {first.data(), std::int64_t(first.size())});
    ASSERT_FALSE(codec.not_usable);
    // Twice the 2048 floats a valid fetch fills, preset to a value the tone never reaches, so
    // stray writes near the block are noticed too.
    std::vector<float> block(2048 * channels, 7.0f);
    audio_frame_info out{};
    audio_frame_info wanted = input_of(0);
    wanted.fourcc = fourcc("FLTp");
    wanted.no_samples = 1024;
    // Nothing decoded yet.
    EXPECT_FALSE(codec.fetch_output(out, wanted, {reinterpret_cast<std::uint8_t*>(block.data()), 4096}));

    // Feed until a block is ready.
    for (int i = 0; i < frames && out.no_samples == 0; ++i) {
        // Feeding stops at the first block reported, which stays unfetched in the codec for the
        // refusals below.
        const auto payload = payload_of(i);
        ASSERT_TRUE(codec.submit_frame(out, input_of(i), {payload.data(), std::int64_t(payload.size())}));
    }
    ASSERT_EQ(out.no_samples, 1024u);
    struct refusal {
        const char* name;
        std::uint32_t fourcc, samples, channels;
        std::int64_t distance;
    };
    // Each row spoils one field of a valid request. A distance of 4095 puts the second channel's
    // start inside the first one's last sample, and 2^33 would become 0 if cut to 32 bits.
    const refusal refusals[] = {
        {"not planar float", fourcc("fowt"), 1024, channels, 4096},
        {"other sample count", fourcc("FLTp"), 512, channels, 4096},
        {"other channel count", fourcc("FLTp"), 1024, 1, 4096},
        {"channels overlapping", fourcc("FLTp"), 1024, channels, 4095},
        {"distance beyond 32 bits", fourcc("FLTp"), 1024, channels, std::int64_t(1) << 33},
    };
    for (const refusal& r : refusals) {
        audio_frame_info w = wanted;
        w.fourcc = r.fourcc;
        w.no_samples = r.samples;
        w.no_channels = r.channels;
        EXPECT_FALSE(codec.fetch_output(out, w, {reinterpret_cast<std::uint8_t*>(block.data()), r.distance})) << r.name;
        for (float v : block) ASSERT_EQ(v, 7.0f) << r.name;
    }
    // The same block can still be fetched, so the refusals did not consume it.
    EXPECT_TRUE(codec.fetch_output(out, wanted, {reinterpret_cast<std::uint8_t*>(block.data()), 4096}));
}

TEST(ffmpeg_audio, refuses_other_fourccs_and_bad_headers)
{
    const auto first = payload_of(0);
    audio_frame_info other = input_of(0);
    other.fourcc = fourcc("Opus");
    EXPECT_TRUE(ffmpeg(other, {first.data(), std::int64_t(first.size())}).not_usable);
    std::vector<std::uint8_t> bad = first;
    const std::uint32_t too_long = std::uint32_t(bad.size());
    // Offset 36 holds the frame length. Setting it to the whole payload's size makes the frame
    // data, which starts after the header, run past the end.
    std::memcpy(bad.data() + 36, &too_long, 4);
    EXPECT_TRUE(ffmpeg(input_of(0), {bad.data(), std::int64_t(bad.size())}).not_usable);

    ffmpeg codec(input_of(0), {first.data(), std::int64_t(first.size())});
    ASSERT_FALSE(codec.not_usable);
    audio_frame_info out{};
    // The same bad header has to be refused by a codec already running, not just by the
    // constructor, and so does a negative size.
    EXPECT_FALSE(codec.submit_frame(out, input_of(0), {bad.data(), std::int64_t(bad.size())}));
    EXPECT_FALSE(codec.submit_frame(out, input_of(0), {first.data(), -5}));
}

TEST(ffmpeg_audio, only_float_and_16_bit_samples_reach_planar_float)
{
    using route = ffmpeg::sample_route;
    // Planar 16-bit is refused although interleaved 16-bit is taken: the route depends on the
    // layout as well as on the sample type.
    const std::pair<int, route> table[] = {
        {AV_SAMPLE_FMT_S16, route::s16_interleaved}, {AV_SAMPLE_FMT_FLT, route::float_interleaved},
        {AV_SAMPLE_FMT_FLTP, route::float_planar},   {AV_SAMPLE_FMT_S16P, route::none},
        {AV_SAMPLE_FMT_S32P, route::none},           {AV_SAMPLE_FMT_DBLP, route::none},
        {AV_SAMPLE_FMT_U8, route::none},             {AV_SAMPLE_FMT_NONE, route::none},
    };
    for (const auto& [format, expected] : table) EXPECT_EQ(ffmpeg::route_of(format), expected) << format;
}

}  // namespace
}  // namespace Zurudezave::ZAV::Codecs
