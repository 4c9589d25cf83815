// The AAC decoder: the input type it offers (with the stream configuration),
// the output negotiation on the first frame, matching of blocks to frames,
// planar float out of float or 16-bit output, and the faults mended.
#include "audio_stand_in.h"
#include "codec/codecs/mediafoundation/mft_aac.h"
#include "test_frames.h"

#include <gtest/gtest.h>

namespace Zurudezave::ZAV::Codecs::details::audio_codec_impl {
namespace {

using namespace mf_test;
namespace mf = platform::mediafoundation;

const std::vector<std::uint8_t> stereo_48k_config = {0x11, 0x90};

audio_frame_info aac_frame(std::uint32_t channels = 2, std::uint32_t rate = 48000)
{
    audio_frame_info a{};
    a.size = 48;
    a.fourcc = audio_fourcc_aac;
    a.no_samples = 1024;
    a.no_channels = channels;
    a.sample_rate = rate;
    return a;
}

std::vector<std::uint8_t> aac_payload(std::uint8_t first_byte, std::int64_t pts)
{
    std::vector<std::uint8_t> frame(200, 0x21);
    frame[0] = first_byte;
    return make_payload(audio_fourcc_aac, frame, stereo_48k_config, pts);
}

// Planar float of the fetched block.
struct block {
    bool ok = false;
    audio_frame_info next{};
    std::vector<float> samples;
};

block fetch_block(mft_aac& codec, const audio_frame_info& wanted)
{
    block b;
    b.samples.assign(std::size_t(wanted.no_samples) * wanted.no_channels, -9.0f);
    b.ok = codec.fetch_output(b.next, wanted,
                              frame_buffer{reinterpret_cast<std::uint8_t*>(b.samples.data()), std::int64_t(wanted.no_samples) * 4});
    return b;
}

class aac_decoder : public ::testing::Test {
protected:
    void SetUp() override { reset_machine(); }
};

TEST_F(aac_decoder, offers_raw_aac_with_the_stream_configuration_to_the_first_transform_that_takes_it)
{
    aac_decoder_script refusing;
    refusing.refuses_input_type = true;
    register_aac_decoder(refusing);
    aac_decoder_handle h = register_aac_decoder();
    const auto payload = aac_payload(1, 0);
    mft_aac codec(aac_frame(), as_data(payload));
    ASSERT_FALSE(codec.not_usable);
    EXPECT_EQ(h.record->user_data, stereo_48k_config);
    EXPECT_EQ(h.record->input_channels, 2u);
    EXPECT_EQ(h.record->input_rate, 48000u);
    EXPECT_EQ(h.record->input_bits, 32u);
    EXPECT_EQ(media().enumerations[0].flags, 0x41u);
    EXPECT_EQ(media().enumerations[0].category, mf::transform_category::audio_decoder);

    audio_frame_info not_aac = aac_frame();
    not_aac.fourcc = fourcc("Opus");
    EXPECT_TRUE(mft_aac(not_aac, as_data(payload)).not_usable);
    EXPECT_TRUE(mft_aac(aac_frame(), frame_data{payload.data(), -1}).not_usable);
    // A first payload whose header does not check out gives no configuration.
    std::vector<std::uint8_t> bad = payload;
    bad[40] = 50;
    mft_aac without(aac_frame(), as_data(bad));
    EXPECT_FALSE(without.not_usable);
    EXPECT_TRUE(h.record->user_data.empty());
}

TEST_F(aac_decoder, the_first_frame_negotiates_the_output_and_each_block_comes_out_as_planar_float)
{
    aac_decoder_handle h = register_aac_decoder();
    const auto first = aac_payload(64, 0);
    mft_aac codec(aac_frame(), as_data(first));
    audio_frame_info in = aac_frame();
    in.timecode = 7;
    in.timestamp = 8;
    audio_frame_info out{};
    ASSERT_TRUE(codec.submit_frame(out, in, as_data(first)));
    EXPECT_EQ(count_logs("[MFTAAC] FORMAT CHANGE: FLT 32 bits per sample, 2 num channels, 48000 sample rate, 8192 buffer size"), 1);
    EXPECT_EQ(h.record->messages, (std::vector<mf::transform_message>{mf::transform_message::command_flush,
                                                                      mf::transform_message::notify_start_of_stream}));
    EXPECT_EQ(out.size, 48u);
    EXPECT_EQ(out.fourcc, fourcc("FLTp"));
    EXPECT_EQ(out.no_samples, 1024u);
    EXPECT_EQ(out.no_channels, 2u);
    EXPECT_EQ(out.sample_rate, 48000u);
    EXPECT_EQ(out.timecode, 7);
    EXPECT_EQ(out.timestamp, 8);
    // Input: the frame data only, in a buffer of at least the minimum size;
    // duration of 1024 samples at 48 kHz.
    EXPECT_EQ(h.record->input_capacities[0], 1536u);
    EXPECT_EQ(h.record->input_durations[0], 213333);
    // The decoder's own output buffer is aligned to at least 32 bytes.
    EXPECT_EQ(media().aligned_masks.back(), 31u);
    EXPECT_EQ(h.record->own_buffer_address % 32, 0u);

    block b = fetch_block(codec, out);
    ASSERT_TRUE(b.ok);
    EXPECT_FLOAT_EQ(b.samples[0], decoded_value(64, 0));
    EXPECT_FLOAT_EQ(b.samples[1023], decoded_value(64, 0));
    EXPECT_FLOAT_EQ(b.samples[1024], decoded_value(64, 1));
    EXPECT_TRUE(is_empty_audio(b.next));
}

TEST_F(aac_decoder, sixteen_bit_output_and_transforms_that_provide_their_samples)
{
    aac_decoder_script s;
    s.outputs = {{mf::media_guid::audio_pcm, 16, 1, 44100}};
    s.provides_samples = true;
    aac_decoder_handle h = register_aac_decoder(s);
    const auto first = aac_payload(128, 0);
    mft_aac codec(aac_frame(1, 44100), as_data(first));
    audio_frame_info out{};
    ASSERT_TRUE(codec.submit_frame(out, aac_frame(1, 44100), as_data(first)));
    EXPECT_EQ(count_logs("[MFTAAC] FORMAT CHANGE: PCM 16 bits per sample, 1 num channels, 44100 sample rate, 2048 buffer size"), 1);
    EXPECT_EQ(h.record->samples_given.back(), nullptr);  // no sample of its own
    block b = fetch_block(codec, out);
    ASSERT_TRUE(b.ok);
    EXPECT_NEAR(b.samples[5], decoded_value(128, 0), 1.0 / 32767);
}

TEST_F(aac_decoder, a_fetch_for_another_format_fails_and_loses_the_block)
{
    register_aac_decoder();
    const auto first = aac_payload(64, 0);
    mft_aac codec(aac_frame(), as_data(first));
    audio_frame_info out{};
    ASSERT_TRUE(codec.submit_frame(out, aac_frame(), as_data(first)));
    audio_frame_info other = out;
    other.sample_rate = 44100;
    EXPECT_FALSE(fetch_block(codec, other).ok);
    EXPECT_FALSE(fetch_block(codec, out).ok);  // nothing is held any more: nothing written, false
}

TEST_F(aac_decoder, a_block_carries_the_times_of_its_own_frame_when_its_time_matches)
{
    for (std::int64_t shift : {0, 1}) {
        reset_machine();
        aac_decoder_script s;
        s.latency = 1;
        s.time_shift = shift;
        register_aac_decoder(s);
        const auto f0 = aac_payload(10, 1000), f1 = aac_payload(20, 2000);
        mft_aac codec(aac_frame(), as_data(f0));
        audio_frame_info in = aac_frame(), out{};
        in.timecode = 100;
        ASSERT_TRUE(codec.submit_frame(out, in, as_data(f0)));
        EXPECT_TRUE(is_empty_audio(out));
        in.timecode = 200;
        ASSERT_TRUE(codec.submit_frame(out, in, as_data(f1)));
        // The block of frame 0: its own time fields when its time is the
        // frame's, else those of the frame submitted last.
        EXPECT_EQ(out.timecode, shift == 0 ? 100 : 200) << shift;
    }
}

TEST_F(aac_decoder, failures_drop_the_frame_and_the_codec_goes_on)
{
    aac_decoder_handle h = register_aac_decoder();
    const auto good = aac_payload(64, 0);
    mft_aac codec(aac_frame(), as_data(good));
    audio_frame_info out{};
    out.no_samples = 99;
    std::vector<std::uint8_t> long_frame = good;
    long_frame[36] = 0xFF;  // frame length past the payload
    EXPECT_FALSE(codec.submit_frame(out, aac_frame(), as_data(long_frame)));
    EXPECT_TRUE(is_empty_audio(out));
    h.script->input_breaks = true;
    EXPECT_FALSE(codec.submit_frame(out, aac_frame(), as_data(good)));
    h.script->input_breaks = false;
    // An output failure renegotiates the output type and tries again.
    h.script->output_failures = 1;
    EXPECT_TRUE(codec.submit_frame(out, aac_frame(), as_data(good)));
    EXPECT_EQ(out.no_samples, 1024u);
    EXPECT_EQ(count_logs("[MFTAAC] FORMAT CHANGE: FLT 32 bits per sample, 2 num channels, 48000 sample rate, 8192 buffer size"), 2);
    // A frame record with no sample rate gives no duration, not a division by zero.
    audio_frame_info no_rate = aac_frame();
    no_rate.sample_rate = 0;
    fetch_block(codec, out);
    EXPECT_TRUE(codec.submit_frame(out, no_rate, as_data(good)));
    EXPECT_EQ(h.record->input_durations.back(), 0);
}

}  // namespace
}  // namespace Zurudezave::ZAV::Codecs::details::audio_codec_impl
