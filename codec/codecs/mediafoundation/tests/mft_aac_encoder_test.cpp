// The AAC encoder: its settings, the choice of output type (channels, rate,
// bit rate by the closeness rule), the AudioSpecificConfig, resampling and
// padding of channels, time lines, the encoded frame layout, and the faults
// mended (destination capacity, a fetch with nothing to write).
#include "audio_stand_in.h"
#include "codec/codecs/mediafoundation/aac_encoder_settings.h"
#include "codec/codecs/mediafoundation/mft_aac_encoder.h"
#include "test_frames.h"

#include <gtest/gtest.h>

#include <cmath>

namespace Zurudezave::ZAV::Codecs::details::audio_codec_impl {
namespace {

using namespace mf_test;
namespace mf = platform::mediafoundation;

// 96000 bits per second is 12000 bytes per second, the unit in which the encoder's output types
// state their rate.
const char* aac_settings = "<compress><FourCC>aac</FourCC><bit_rate>96000</bit_rate></compress>";

// The record keeps a pointer to the settings text, so the text must outlive the record; the string
// literals used here do.
audio_frame_info float_frame(std::uint32_t channels, std::uint32_t rate, std::uint32_t samples,
                             const char* settings = aac_settings)
{
    audio_frame_info a{};
    a.size = 48;
    a.fourcc = fourcc("FLTp");
    a.no_samples = samples;
    a.no_channels = channels;
    a.sample_rate = rate;
    a.metadata = settings;
    return a;
}

// Planar float input: every channel a constant (channel + 1) / 8.
struct planar_input {
    std::vector<float> samples;
    std::uint32_t count;
    // Planes follow one another, so channel c starts at sample c * n. With scale 1 the first two
    // channels hold 0.125 and 0.25, which lets a test tell from a value which channel it came
    // from.
    planar_input(std::uint32_t channels, std::uint32_t n, float scale = 1.0f) : samples(std::size_t(channels) * n), count(n)
    {
        for (std::uint32_t c = 0; c < channels; ++c)
            for (std::uint32_t i = 0; i < n; ++i) samples[std::size_t(c) * n + i] = scale * float(c + 1) / 8.0f;
    }
    // The length is that of one plane, not of the whole buffer: 2 channels of 480 samples give
    // 1920, while 3840 bytes are stored. The view borrows the samples, so this object must stay
    // alive while it is in use.
    frame_data data() const
    {
        return frame_data{reinterpret_cast<const std::uint8_t*>(samples.data()), std::int64_t(count) * 4};
    }
};

class aac_encoder : public ::testing::Test {
protected:
    // Installed encoders live in state outside the fixture, so without the reset one test would
    // find the encoders of another.
    void SetUp() override { reset_machine(); }
};

TEST(aac_encoder_settings, names_aac_in_any_case_with_an_optional_bit_rate)
{
    struct settings_case {
        const char* text;
        bool parsed;
        std::uint32_t fourcc, bit_rate;
    };
    // Parsing succeeds for a complete compress element even when it names another codec; the
    // fourcc is then 0. A bit rate that is missing, not a number, or given as an attribute reads
    // as 0, which leaves the default to the encoder.
    const settings_case cases[] = {
        {"<compress><FourCC>aac</FourCC><bit_rate>96000</bit_rate></compress>", true, 255, 96000},
        {"<compress><FourCC>AAC</FourCC></compress>", true, 255, 0},
        {"<compress><FourCC>KVQ1</FourCC><bit_rate>x</bit_rate></compress>", true, 0, 0},
        {"<compress bit_rate=\"5\"><FourCC>Aac</FourCC></compress>", true, 255, 0},
        {"<other><FourCC>AAC</FourCC></other>", false, 0, 0},
        {"<compress><FourCC>AAC</FourCC>", false, 0, 0},
        {"", false, 0, 0},
        {nullptr, false, 0, 0},
    };
    for (const settings_case& c : cases) {
        std::optional<aac_encoder_settings> s = read_aac_encoder_settings(c.text);
        ASSERT_EQ(s.has_value(), c.parsed) << (c.text ? c.text : "null");
        if (!s) continue;
        EXPECT_EQ(s->fourcc, c.fourcc) << c.text;
        EXPECT_EQ(s->bit_rate, c.bit_rate) << c.text;
    }
}

TEST_F(aac_encoder, is_usable_for_planar_float_frames_that_ask_for_aac)
{
    // No encoder is installed in this test, so the answer comes from the frame record alone.
    // Finding a transform is left to the first submit.
    EXPECT_FALSE(mft_aac_encoder(float_frame(2, 48000, 480)).not_usable);
    EXPECT_TRUE(mft_aac_encoder(float_frame(2, 48000, 480, "<compress><FourCC>KVQ1</FourCC></compress>")).not_usable);
    EXPECT_TRUE(mft_aac_encoder(float_frame(2, 48000, 480, nullptr)).not_usable);
    audio_frame_info s16 = float_frame(2, 48000, 480);
    s16.fourcc = fourcc("s16 ");
    EXPECT_TRUE(mft_aac_encoder(s16).not_usable);
}

TEST_F(aac_encoder, picks_the_output_type_nearest_to_the_wanted_bit_rate)
{
    struct pick {
        const char* settings;
        std::uint32_t bytes_per_second;
    };
    // The wanted rate is compared in bytes: 100000 bits are 12500 bytes, so 12000 is too low and
    // 16000 is the next one up. 900000 bits are 112500 bytes, above every offer, so the largest,
    // 24000, has to do.
    const pick cases[] = {
        {aac_settings, 12000},  // 96000 exactly
        {"<compress><FourCC>AAC</FourCC><bit_rate>100000</bit_rate></compress>", 16000},  // smallest above
        {"<compress><FourCC>AAC</FourCC><bit_rate>900000</bit_rate></compress>", 24000},  // all below: the largest
        {"<compress><FourCC>AAC</FourCC></compress>", 12000},  // the default 96000
    };
    for (const pick& c : cases) {
        // Each case needs its own encoder; one left over from the case before could be chosen
        // instead and leave this handle's record empty.
        reset_machine();
        aac_encoder_handle h = install_aac_encoder({usual_aac_outputs()});
        audio_frame_info in = float_frame(2, 48000, 480, c.settings);
        mft_aac_encoder codec(in);
        planar_input input(2, 480);
        audio_frame_info out{};
        ASSERT_TRUE(codec.submit_frame(out, in, input.data())) << c.settings;
        EXPECT_EQ(h.record->output.avg_bytes_per_second, c.bytes_per_second) << c.settings;
        EXPECT_EQ(h.record->output.rate, 48000u);
        // The caller gives planar float, but the transform is fed 16-bit PCM, so the codec
        // converts before it submits.
        EXPECT_EQ(h.record->input_bits, 16u);
        EXPECT_EQ(h.record->input_channels, 2u);
        // The two bytes hold 5 bits of object type, 4 of rate index and 4 of channel layout. Type
        // 2, index 3 and layout 2 are 00010 0011 0010 000, which is 0x11 0x90.
        EXPECT_EQ(codec.audio_specific_config()[0], 0x11);
        EXPECT_EQ(codec.audio_specific_config()[1], 0x90);
    }
}

TEST_F(aac_encoder, channel_layouts_it_can_and_cannot_describe)
{
    struct layout {
        std::uint32_t channels;
        bool encodes;
        std::uint8_t config1;
    };
    // 48000 Hz is index 3; the layout sits in bits 3 to 6 of the second byte.
    const layout cases[] = {{6, true, 0xB0}, {7, false, 0}, {8, true, 0xB8}};
    for (const layout& c : cases) {
        reset_machine();
        // The offer has the very channel count of the input, so the seven-channel case fails for
        // want of a layout value and not for want of an output type.
        install_aac_encoder({{{0, c.channels, 48000, 48000, true}}});
        audio_frame_info in = float_frame(c.channels, 48000, 480);
        mft_aac_encoder codec(in);
        planar_input input(c.channels, 480);
        audio_frame_info out{};
        EXPECT_EQ(codec.submit_frame(out, in, input.data()), c.encodes) << c.channels;
        if (c.encodes) {
            EXPECT_EQ(codec.audio_specific_config()[0], 0x11);
            // The top bit is the last bit of rate index 3. Six channels are layout 6, giving 1
            // 0110 000 or 0xB0; eight channels are layout 7, giving 1 0111 000 or 0xB8.
            EXPECT_EQ(codec.audio_specific_config()[1], c.config1) << c.channels;
        }
    }
}

TEST_F(aac_encoder, resamples_to_the_nearest_rate_above_and_fills_missing_channels_with_silence)
{
    // With the mono offers removed, a mono input has to go out as stereo, which is what brings the
    // silent second channel into play.
    std::vector<aac_output_offer> offers = usual_aac_outputs();
    offers.erase(std::remove_if(offers.begin(), offers.end(), [](const aac_output_offer& o) { return o.channels == 1; }),
                 offers.end());
    // This offer matches the input's channels and rate exactly, so it would win if its payload
    // type were ignored, and the checks for 44100 and 2 channels below would fail.
    offers.push_back({1, 1, 32000, 12000, true});  // not raw AAC: never considered
    aac_encoder_handle h = install_aac_encoder({offers});
    audio_frame_info in = float_frame(1, 32000, 3200);
    mft_aac_encoder codec(in);
    planar_input input(1, 3200);
    audio_frame_info out{};
    ASSERT_TRUE(codec.submit_frame(out, in, input.data()));
    EXPECT_EQ(h.record->output.rate, 44100u);
    EXPECT_EQ(h.record->output.channels, 2u);
    // Type 2, index 4 and layout 2 are 00010 0100 0010 000, which is 0x12 0x10.
    EXPECT_EQ(codec.audio_specific_config()[0], 0x12);  // 44100: index 4
    EXPECT_EQ(codec.audio_specific_config()[1], 0x10);
    // The recorded PCM is interleaved stereo, two values to a frame. 3200 samples at 32000 become
    // 4410 at 44100, and the tolerance accepts 4380 to 4440.
    const std::size_t frames = h.record->pcm.size() / 2;
    EXPECT_NEAR(double(frames), 3200.0 * 44100 / 32000, 30.0);
    bool second_silent = true;
    for (std::size_t i = 0; i < frames; ++i) second_silent = second_silent && h.record->pcm[2 * i + 1] == 0;
    EXPECT_TRUE(second_silent);
    // The last frame is checked, well away from the start of the resampled signal. The constant
    // 0.125 scales to 4095.875 and the cast cuts it to 4095.
    EXPECT_EQ(h.record->pcm[2 * (frames - 1)], std::int16_t(32767.0f / 8));
}

TEST_F(aac_encoder, a_new_rate_configures_again_and_restarts_the_time_line)
{
    aac_encoder_handle h = install_aac_encoder({usual_aac_outputs()});
    audio_frame_info in = float_frame(2, 48000, 480);
    mft_aac_encoder codec(in);
    planar_input input(2, 480);
    audio_frame_info out{};
    ASSERT_TRUE(codec.submit_frame(out, in, input.data()));
    ASSERT_TRUE(codec.submit_frame(out, in, input.data()));
    EXPECT_EQ(h.record->created, 1);
    ASSERT_EQ(h.record->input_times.size(), 2u);
    // Times are in units of 100 ns: 480 samples at 48000 last 10 ms, which is 100000.
    EXPECT_EQ(h.record->input_times[1], 100000);
    EXPECT_EQ(h.record->input_durations[1], 100000);
    in.sample_rate = 44100;
    planar_input other(2, 441);
    ASSERT_TRUE(codec.submit_frame(out, in, other.data()));
    // The new rate needs a second transform. Its first sample starts at 0, where the old time line
    // would have gone on at 200000.
    EXPECT_EQ(h.record->created, 2);
    EXPECT_EQ(h.record->input_times.back(), 0);
    // No samples: nothing submitted, still true.
    in.no_samples = 0;
    EXPECT_TRUE(codec.submit_frame(out, in, other.data()));
    EXPECT_EQ(h.record->input_times.size(), 3u);
}

TEST_F(aac_encoder, loud_input_is_limited_to_the_sixteen_bit_range)
{
    aac_encoder_handle h = install_aac_encoder({usual_aac_outputs()});
    audio_frame_info in = float_frame(2, 48000, 4800);
    mft_aac_encoder codec(in);
    planar_input input(2, 4800, 16.0f);  // channel 0 at 2.0, channel 1 at 4.0
    // The first 4800 floats are the plane of channel 0. Making it negative puts one channel beyond
    // each end of the range, so a single submit tests both limits.
    for (std::uint32_t i = 0; i < 4800; ++i) input.samples[i] = -2.0f;
    audio_frame_info out{};
    ASSERT_TRUE(codec.submit_frame(out, in, input.data()));
    // Scaled by 32767, -2.0 and 4.0 become -65534 and 131068, which would wrap in 16 bits. A
    // minimum of -32768 rather than -32767 shows that the limit is that of the integer type, not
    // -1.0 before scaling.
    EXPECT_EQ(*std::min_element(h.record->pcm.begin(), h.record->pcm.end()), -32768);
    EXPECT_EQ(*std::max_element(h.record->pcm.begin(), h.record->pcm.end()), 32767);
}

TEST_F(aac_encoder, encoded_frames_carry_a_header_the_configuration_and_interpolated_times)
{
    install_aac_encoder({usual_aac_outputs()});
    audio_frame_info in = float_frame(2, 48000, 480);
    mft_aac_encoder codec(in);
    planar_input input(2, 480);
    audio_frame_info out{};
    std::vector<audio_frame_info> described;
    for (int i = 0; i < 6; ++i) {
        // The two clocks advance by different steps, and neither by the 100000 that a frame lasts.
        // Mixing them up, or scaling the offset inside a frame by the step between records, would
        // show in the times checked at the end.
        in.timecode = 1'000'000 * (i + 1);
        in.timestamp = 2'000'000 * (i + 1);
        ASSERT_TRUE(codec.submit_frame(out, in, input.data()));
        // A submit can succeed with no encoded frame ready; a zero fourcc in the output record
        // says so.
        if (out.fourcc) described.push_back(out);
        if (out.fourcc) {
            // The destination must hold the whole frame.
            std::vector<std::uint8_t> small(out.data_size - 1);
            audio_frame_info next{};
            audio_frame_info wanted = out;
            wanted.timestamp = 42;
            // One byte short must fail without giving up the frame: the next fetch, with room
            // enough, still gets it.
            EXPECT_FALSE(codec.fetch_output(next, wanted, frame_buffer{small.data(), std::int64_t(small.size())}));
            // Ten marker bytes lie past the size told to the codec, so that a write beyond it can
            // be seen.
            std::vector<std::uint8_t> frame(out.data_size + 10, 0xAB);
            ASSERT_TRUE(codec.fetch_output(next, wanted, frame_buffer{frame.data(), std::int64_t(out.data_size)}));
            std::optional<compressed_frame> parsed =
                read_compressed_frame_header(frame_data{frame.data(), std::int64_t(out.data_size)});
            ASSERT_TRUE(parsed);
            EXPECT_EQ(parsed->header.header_length, 44u);
            EXPECT_EQ(parsed->header.fourcc, 255u);
            // The header takes its times from the record passed to the fetch, not from the one
            // returned by the submit; 42 occurs in no submitted frame.
            EXPECT_EQ(parsed->header.pts, 42);
            EXPECT_EQ(parsed->header.dts, 42);
            EXPECT_TRUE(parsed->header.keyframe());
            EXPECT_EQ(parsed->header.frame_length, 8u);
            ASSERT_EQ(parsed->extra.length, 2);
            EXPECT_EQ(parsed->extra.data[0], 0x11);
            EXPECT_EQ(parsed->extra.data[1], 0x90);
            EXPECT_EQ(frame[out.data_size], 0xAB);  // nothing written past it
            // Fetched: nothing more to write, so a fetch now fails.
            EXPECT_FALSE(codec.fetch_output(next, wanted, frame_buffer{frame.data(), std::int64_t(frame.size())}));
        }
    }
    // 6 x 480 samples: two frames of 1024.
    ASSERT_EQ(described.size(), 2u);
    // The 2880 samples submitted fill two frames and leave 832 waiting. Each described size counts
    // the 8 frame bytes, the 44 of the header and the 2 of the configuration, 54 together.
    for (const audio_frame_info& d : described) {
        EXPECT_EQ(d.size, 48u);
        EXPECT_EQ(d.data_size, 8u + 46u);
        EXPECT_EQ(d.no_samples, 1024u);
        EXPECT_EQ(d.no_channels, 2u);
        EXPECT_EQ(d.sample_rate, 48000u);
        EXPECT_EQ(d.metadata, nullptr);
    }
    // Frame 0 starts with input frame 0; frame 1 (at 1024 samples, 213333)
    // falls 13333 into input frame 2 (starting at 200000).
    EXPECT_EQ(described[0].timecode, 1'000'000);
    EXPECT_EQ(described[0].timestamp, 2'000'000);
    // Input frame 2 is the third one submitted, hence 3000000 and 6000000; the same offset of
    // 13333 is added to both clocks.
    EXPECT_EQ(described[1].timecode, 3'000'000 + 13333);
    EXPECT_EQ(described[1].timestamp, 6'000'000 + 13333);
}

TEST_F(aac_encoder, a_failed_configuration_is_tried_again_only_for_other_parameters)
{
    aac_encoder_handle h = install_aac_encoder({{{0, 2, 48000, 12000, false}}});  // no usable candidate
    audio_frame_info in = float_frame(2, 48000, 480);
    mft_aac_encoder codec(in);
    planar_input input(2, 480);
    audio_frame_info out{};
    EXPECT_FALSE(codec.submit_frame(out, in, input.data()));
    EXPECT_FALSE(codec.submit_frame(out, in, input.data()));
    // The second submit fails from the remembered result, without creating another transform for
    // the same parameters.
    EXPECT_EQ(h.record->created, 1);
    // The script is shared with the installed encoder, so this changes what the next transform
    // offers. The new bit rate in the settings is what makes the codec look again.
    h.script->outputs = usual_aac_outputs();
    in.metadata = "<compress><FourCC>AAC</FourCC><bit_rate>128000</bit_rate></compress>";
    EXPECT_TRUE(codec.submit_frame(out, in, input.data()));
    EXPECT_EQ(h.record->created, 2);
}

TEST(aac_encoder_times, whole_seconds_are_split_off_so_long_streams_do_not_overflow)
{
    // Only the last total needs the split: 2^50 times 10000000 is about 1.1e22, past the 1.8e19
    // that 64 bits can hold.
    for (std::uint64_t total : {std::uint64_t(0), std::uint64_t(1023), std::uint64_t(4294967295u),
                                std::uint64_t(5'000'000'000), std::uint64_t(1) << 50})
        for (std::uint32_t rate : {44100u, 48000u, 7350u}) {
            // The 128-bit reference rounds to nearest by adding half the rate: 1023 samples at
            // 44100 are 231972.79 units, so 231973 is expected.
            const __int128 exact = (__int128(total) * 10'000'000 + rate / 2) / rate;
            EXPECT_EQ(samples_to_time(total, rate), std::int64_t(exact)) << total << " at " << rate;
        }
    // A rate of zero gives time 0 instead of a division by zero.
    EXPECT_EQ(samples_to_time(100, 0), 0);
}

}  // namespace
}  // namespace Zurudezave::ZAV::Codecs::details::audio_codec_impl
