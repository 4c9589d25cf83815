// The native "fowt" format: silent channels carry no samples, each sounding
// channel its own scale, and a payload shorter than its record announces is
// never read past its end.
#include "codec/codecs/audio/zav_audio.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <vector>

namespace Zurudezave::ZAV::Codecs::details::audio_codec_impl {
namespace {

// Puts the scales first and the 16-bit values straight after them, in host byte order. The two
// counts are independent, so a test can build a payload that is too short for its record. The
// guards skip memcpy for an empty vector, whose data() may be null.
std::vector<std::uint8_t> fowt_payload(const std::vector<float>& scales, const std::vector<std::int16_t>& samples)
{
    std::vector<std::uint8_t> p(scales.size() * 4 + samples.size() * 2);
    if (!scales.empty()) std::memcpy(p.data(), scales.data(), scales.size() * 4);
    if (!samples.empty()) std::memcpy(p.data() + scales.size() * 4, samples.data(), samples.size() * 2);
    return p;
}

// The timestamp is a marker value: it must come out of submit_frame unchanged, while the FourCC is
// replaced.
audio_frame_info fowt_info(std::uint32_t channels, std::uint32_t samples)
{
    audio_frame_info a{};
    a.size = sizeof a;
    a.fourcc = fourcc("fowt");
    a.no_channels = channels;
    a.no_samples = samples;
    a.sample_rate = 48000;
    a.timestamp = 1234;
    return a;
}

// Planar float destination, channels `distance` floats apart, filled with a
// marker so that unwritten samples show.
struct planar {
    std::uint32_t channels, samples, distance;
    std::vector<float> data;
    // Each channel gets three spare floats after its samples. With 4 channels of 5 samples the
    // distance is 8 and the vector holds 32 markers, so an overrun lands on a marker rather than
    // on the next channel.
    planar(std::uint32_t c, std::uint32_t n) : channels(c), samples(n), distance(n + 3), data(c * (n + 3), -7.0f) {}
    // The stride is in bytes: a distance of 8 floats gives 32. The buffer points into `data`, so
    // this object must outlive its use.
    frame_buffer buffer() { return {reinterpret_cast<std::uint8_t*>(data.data()), std::int64_t(distance) * 4}; }
    float at(std::uint32_t c, std::uint32_t k) const { return data[c * distance + k]; }
};

TEST(zav_audio, silent_channels_carry_no_samples)
{
    const std::uint32_t n = 5;
    std::vector<std::int16_t> samples;
    for (std::uint32_t k = 0; k < n; ++k) {
        // Each pass adds one interleaved pair, first for channel 0 and then for channel 2, the two
        // with a scale other than 0. For k = 1 the pair is 1001 and -2007; the cast to 16 bits
        // brings the unsigned product back to its negative value.
        samples.push_back(std::int16_t(1000 * k + 1));
        samples.push_back(std::int16_t(-2000 * k - 7));
    }
    const auto payload = fowt_payload({1.0f, 0.0f, 0.5f, 0.0f}, samples);
    const audio_frame_info in = fowt_info(4, n);
    zav_audio codec(in);
    ASSERT_FALSE(codec.not_usable);

    audio_frame_info out{};
    ASSERT_TRUE(codec.submit_frame(out, in, {payload.data(), std::int64_t(payload.size())}));
    EXPECT_EQ(out.fourcc, fourcc("FLTp"));
    EXPECT_EQ(out.no_samples, n);
    EXPECT_EQ(out.timestamp, 1234);

    planar dest(4, n);
    audio_frame_info next{};
    ASSERT_TRUE(codec.fetch_output(next, out, dest.buffer()));
    EXPECT_EQ(next.no_samples, 0u);
    for (std::uint32_t k = 0; k < n; ++k) {
        EXPECT_FLOAT_EQ(dest.at(0, k), samples[2 * k] / 32767.0f);
        EXPECT_EQ(dest.at(1, k), 0.0f);
        // Channel 2 is the second sounding channel, so it reads the odd entries. For k = 1 that is
        // 0.5 * -2007 / 32767, about -0.031.
        EXPECT_FLOAT_EQ(dest.at(2, k), 0.5f * samples[2 * k + 1] / 32767.0f);
        EXPECT_EQ(dest.at(3, k), 0.0f);
    }
    EXPECT_EQ(dest.at(0, n), -7.0f);  // nothing past the channel's samples

    // Fetched once: nothing is pending any more.
    EXPECT_TRUE(codec.fetch_output(next, out, dest.buffer()));
    EXPECT_EQ(next.fourcc, 0u);
}

TEST(zav_audio, all_silent_frame_reads_no_sample_data)
{
    // Only the scales: a frame of silence has no 16-bit data at all.
    const auto payload = fowt_payload({0.0f, 0.0f}, {});
    const audio_frame_info in = fowt_info(2, 480);
    zav_audio codec(in);
    audio_frame_info out{};
    ASSERT_TRUE(codec.submit_frame(out, in, {payload.data(), std::int64_t(payload.size())}));
    planar dest(2, 480);
    // The same record serves as request and result. This works because fetch_output copies the
    // wanted record before it clears `out`.
    ASSERT_TRUE(codec.fetch_output(out, out, dest.buffer()));
    for (std::uint32_t c = 0; c < 2; ++c)
        for (std::uint32_t k = 0; k < 480; ++k) ASSERT_EQ(dest.at(c, k), 0.0f);
}

TEST(zav_audio, payload_must_hold_scales_and_every_announced_sample)
{
    struct payload_case {
        const char* what;
        std::vector<float> scales;
        std::size_t sample_count;  // 16-bit values after the scales
        std::uint32_t channels, samples;
        bool taken;
    };
    // Completeness is judged by dividing the 16-bit values that fit after the scales by the number
    // of sounding channels. One short gives 19 / 2 = 9, below 10; the NaN case gives 10 / 2 = 5.
    // The huge count is compared with 4 / 2 = 2, so no product can wrap around and pass.
    const payload_case cases[] = {
        {"exact", {1.0f, 0.5f}, 2 * 10, 2, 10, true},
        {"one sample short", {1.0f, 0.5f}, 2 * 10 - 1, 2, 10, false},
        {"silent channel needs none", {1.0f, 0.0f}, 10, 2, 10, true},
        {"scales cut short", {1.0f}, 0, 2, 10, false},
        {"zero samples", {1.0f, 1.0f}, 0, 2, 0, true},
        {"huge sample count", {1.0f, 1.0f}, 4, 2, 0xFFFFFFFFu, false},
        {"NaN scale counts as sounding", {1.0f, std::numeric_limits<float>::quiet_NaN()}, 10, 2, 10, false},
    };
    for (const payload_case& c : cases) {
        const auto payload = fowt_payload(c.scales, std::vector<std::int16_t>(c.sample_count, 100));
        const audio_frame_info in = fowt_info(c.channels, c.samples);
        zav_audio codec(in);
        audio_frame_info out{};
        EXPECT_EQ(codec.submit_frame(out, in, {payload.data(), std::int64_t(payload.size())}), c.taken) << c.what;
        if (!c.taken) {
            EXPECT_EQ(out.fourcc, 0u) << c.what;
        }
    }
    zav_audio codec(fowt_info(1, 1));
    audio_frame_info out{};
    const std::uint8_t byte = 0;
    // A negative length has to be refused before it is converted to unsigned, where -1 would
    // become a huge size.
    EXPECT_FALSE(codec.submit_frame(out, fowt_info(1, 1), {&byte, -1}));
}

TEST(zav_audio, fetch_checks_the_wanted_record_and_keeps_the_frame_on_mismatch)
{
    const auto payload = fowt_payload({1.0f}, {1, 2, 3, 4});
    const audio_frame_info in = fowt_info(1, 4);
    zav_audio codec(in);
    audio_frame_info out{};

    // Nothing pending: true with a zero record.
    planar dest(1, 4);
    // `in` still carries "fowt", which a fetch would refuse if a frame were pending. The pending
    // check comes first, so the record is not compared here.
    EXPECT_TRUE(codec.fetch_output(out, in, dest.buffer()));
    EXPECT_EQ(out.size, 0u);

    ASSERT_TRUE(codec.submit_frame(out, in, {payload.data(), std::int64_t(payload.size())}));
    // A failed fetch zeroes `out`, so the accepted record is kept apart for the later attempts.
    const audio_frame_info ready = out;
    audio_frame_info wrong = ready;
    wrong.no_samples = 3;
    EXPECT_FALSE(codec.fetch_output(out, wrong, dest.buffer()));
    wrong = ready;
    wrong.fourcc = fourcc("fowt");
    EXPECT_FALSE(codec.fetch_output(out, wrong, dest.buffer()));
    // A null destination is refused because this frame has both channels and samples to write.
    EXPECT_FALSE(codec.fetch_output(out, ready, frame_buffer{}));
    // Succeeds only because the three refusals above left the frame in place; the codec drops it
    // after the last channel is written.
    ASSERT_TRUE(codec.fetch_output(out, ready, dest.buffer()));
    EXPECT_FLOAT_EQ(dest.at(0, 3), 4 / 32767.0f);

    // The constructor judges the FourCC alone, so the same record passes as "fowt" and fails as
    // "Opus".
    EXPECT_TRUE(zav_audio(fowt_info(1, 4)).not_usable == false);
    audio_frame_info opus_frame = in;
    opus_frame.fourcc = fourcc("Opus");
    EXPECT_TRUE(zav_audio(opus_frame).not_usable);
}

}  // namespace
}  // namespace Zurudezave::ZAV::Codecs::details::audio_codec_impl
