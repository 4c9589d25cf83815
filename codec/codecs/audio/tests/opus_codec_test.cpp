// Opus frames made with libopus's own multistream encoder decode into planar
// float through the codec, one pending frame at a time.
#include "codec/codecs/audio/opus_codec.h"

#include <opus_multistream.h>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace Zurudezave::ZAV::Codecs::details::audio_codec_impl {
namespace {

audio_frame_info opus_info(std::uint32_t channels, std::uint32_t rate)
{
    audio_frame_info a{};
    a.size = sizeof a;
    a.fourcc = fourcc("Opus");
    a.no_channels = channels;
    a.sample_rate = rate;
    a.timecode = 77;
    a.timestamp = 88;
    return a;
}

// Encodes `frames` packets of `samples` per channel: channel c is a sine of
// (c + 1) x 440 Hz, so that a swapped or lost channel shows.
std::vector<std::vector<std::uint8_t>> encode(int channels, int rate, int samples, int frames)
{
    std::vector<unsigned char> mapping(channels);
    for (int c = 0; c < channels; ++c) mapping[c] = static_cast<unsigned char>(c);
    int error = 0;
    OpusMSEncoder* enc = opus_multistream_encoder_create(rate, channels, (channels + 1) / 2, channels / 2,
                                                         mapping.data(), OPUS_APPLICATION_AUDIO, &error);
    EXPECT_EQ(error, OPUS_OK);
    std::vector<std::vector<std::uint8_t>> packets;
    std::vector<float> pcm(std::size_t(samples) * channels);
    long t = 0;
    for (int f = 0; f < frames; ++f) {
        for (int k = 0; k < samples; ++k, ++t)
            for (int c = 0; c < channels; ++c)
                pcm[std::size_t(k) * channels + c] = 0.5f * std::sin(6.2831853f * 440.0f * (c + 1) * t / rate);
        std::vector<std::uint8_t> packet(4000);
        const int n = opus_multistream_encode_float(enc, pcm.data(), samples, packet.data(), int(packet.size()));
        EXPECT_GT(n, 0);
        packet.resize(std::size_t(n));
        packets.push_back(packet);
    }
    opus_multistream_encoder_destroy(enc);
    return packets;
}

double rms(const float* p, std::size_t n)
{
    double sum = 0;
    for (std::size_t i = 0; i < n; ++i) sum += double(p[i]) * p[i];
    return std::sqrt(sum / double(n));
}

frame_data as_payload(const std::vector<std::uint8_t>& p) { return {p.data(), std::int64_t(p.size())}; }

TEST(opus_codec, stereo_frames_decode_to_planar_float)
{
    const auto packets = encode(2, 48000, 960, 10);
    const audio_frame_info in = opus_info(2, 48000);
    opus codec(in);
    ASSERT_FALSE(codec.not_usable);

    std::vector<float> planar(2 * 960);
    for (std::size_t i = 0; i < packets.size(); ++i) {
        audio_frame_info out{};
        ASSERT_TRUE(codec.submit_frame(out, in, as_payload(packets[i])));
        EXPECT_EQ(out.size, 48u);
        EXPECT_EQ(out.fourcc, fourcc("FLTp"));
        ASSERT_EQ(out.no_samples, 960u);
        EXPECT_EQ(out.no_channels, 2u);
        EXPECT_EQ(out.sample_rate, 48000u);
        EXPECT_EQ(out.data_size, 960u * 2 * 4);
        EXPECT_EQ(out.timecode, 77);
        EXPECT_EQ(out.timestamp, 88);

        // One frame pending at a time.
        audio_frame_info refused{};
        EXPECT_FALSE(codec.submit_frame(refused, in, as_payload(packets[i])));
        EXPECT_EQ(refused.size, 0u);

        audio_frame_info next{};
        ASSERT_TRUE(codec.fetch_output(next, out, {reinterpret_cast<std::uint8_t*>(planar.data()), 960 * 4}));
        EXPECT_EQ(next.size, 0u);
    }
    // After the encoder's start-up the last frame carries both sines at about
    // their level (a 0.5 sine has an RMS of 0.35).
    EXPECT_NEAR(rms(planar.data(), 960), 0.354, 0.1);
    EXPECT_NEAR(rms(planar.data() + 960, 960), 0.354, 0.1);
}

TEST(opus_codec, odd_channel_count_uses_a_mono_last_stream)
{
    const auto packets = encode(3, 48000, 480, 6);
    const audio_frame_info in = opus_info(3, 48000);
    opus codec(in);
    ASSERT_FALSE(codec.not_usable);
    std::vector<float> planar(3 * 480);
    for (const auto& p : packets) {
        audio_frame_info out{};
        ASSERT_TRUE(codec.submit_frame(out, in, as_payload(p)));
        ASSERT_EQ(out.no_samples, 480u);
        ASSERT_TRUE(codec.fetch_output(out, out, {reinterpret_cast<std::uint8_t*>(planar.data()), 480 * 4}));
    }
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(rms(planar.data() + c * 480, 480), 0.354, 0.1) << "channel " << c;
}

TEST(opus_codec, refuses_what_it_was_not_built_for)
{
    // Construction: FourCC, channel count 1 to 255, a rate libopus takes.
    EXPECT_TRUE(opus(opus_info(0, 48000)).not_usable);
    EXPECT_TRUE(opus(opus_info(256, 48000)).not_usable);
    EXPECT_TRUE(opus(opus_info(2, 44100)).not_usable);
    audio_frame_info fowt = opus_info(2, 48000);
    fowt.fourcc = fourcc("fowt");
    EXPECT_TRUE(opus(fowt).not_usable);
    EXPECT_FALSE(opus(opus_info(255, 48000)).not_usable);

    const auto packets = encode(2, 48000, 960, 1);
    opus codec(opus_info(2, 48000));
    audio_frame_info out{};
    EXPECT_FALSE(codec.submit_frame(out, opus_info(2, 24000), as_payload(packets[0])));
    EXPECT_FALSE(codec.submit_frame(out, opus_info(1, 48000), as_payload(packets[0])));
    // An empty frame would be concealment, not decoding; a malformed one is an error.
    EXPECT_FALSE(codec.submit_frame(out, opus_info(2, 48000), {}));
    const std::uint8_t malformed[] = {0xFF};
    EXPECT_FALSE(codec.submit_frame(out, opus_info(2, 48000), {malformed, 1}));
    EXPECT_EQ(out.size, 0u);

    // The failures left nothing pending: a good frame still goes in, and a
    // fetch that does not match it fails and keeps it.
    ASSERT_TRUE(codec.submit_frame(out, opus_info(2, 48000), as_payload(packets[0])));
    std::vector<float> planar(2 * 960);
    const frame_buffer dest{reinterpret_cast<std::uint8_t*>(planar.data()), 960 * 4};
    audio_frame_info wanted = out;
    wanted.no_samples = 480;
    audio_frame_info next{};
    EXPECT_FALSE(codec.fetch_output(next, wanted, dest));
    wanted = out;
    wanted.sample_rate = 24000;
    EXPECT_FALSE(codec.fetch_output(next, wanted, dest));
    EXPECT_FALSE(codec.fetch_output(next, out, frame_buffer{}));
    EXPECT_TRUE(codec.fetch_output(next, out, dest));
}

}  // namespace
}  // namespace Zurudezave::ZAV::Codecs::details::audio_codec_impl
