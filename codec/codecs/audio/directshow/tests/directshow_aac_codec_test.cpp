// The AAC graph decoder driven through a software stand-in of the platform
// graph: its set-up, the packet queue feeding the streaming thread, the
// renderer's formats and sample queue, and the time records of fetch.
#include "codec/codecs/audio/directshow/directshow_aac_codec.h"
#include "codec/codecs/audio/directshow/tests/aac_test_frames.h"
#include "codec/codecs/audio/directshow/tests/graph_stand_in.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <thread>

namespace Zurudezave::ZAV::Codecs::details::audio_codec_impl {
namespace {

namespace ds = platform::directshow;
using aac_test::graph_stand_in;

// Encoded once and shared by the tests. The 140 frames cover the highest index used, 128 in the
// full queue test, and the encoder's defaults match the 48000 Hz stereo in aac_info.
const aac_test::encoded_stream& stream()
{
    static const aac_test::encoded_stream s = aac_test::encode_sine(140);
    return s;
}

// Entry f is compared with the codec's output for packet f, so tests have to submit packets in
// stream order, starting at 0, for the decoder state to match.
const std::vector<std::vector<std::vector<float>>>& reference()
{
    static const auto r = aac_test::decode_reference(stream());
    return r;
}

// Frame i carries counter i + 1 in the codec; its times are derived from that.
audio_frame_info aac_info(std::size_t i)
{
    audio_frame_info a{};
    a.size = sizeof a;
    a.fourcc = audio_fourcc_aac;
    a.no_channels = 2;
    a.sample_rate = 48000;
    // Frame 0 gets timecode 500001 and timestamp 1000, frame 1 gets 500002 and 2000. The two
    // ranges don't meet for the frames used here, so swapped fields would show.
    a.timecode = 500000 + std::int64_t(i + 1);
    a.timestamp = 1000 * std::int64_t(i + 1);
    return a;
}

// Each payload carries the configuration and so the keyframe flag. An index past the stream throws
// from at() instead of reading beyond it.
std::vector<std::uint8_t> aac_payload(std::size_t i) { return aac_test::wrap(stream().frames.at(i), stream().config); }

// The result points into p without owning it, so p has to outlive the call that takes it. The
// tests keep their payloads in named locals for that reason.
frame_data as_payload(const std::vector<std::uint8_t>& p) { return {p.data(), std::int64_t(p.size())}; }

// Everything fetched from a codec: planar channels, and for every fetch that
// left a next sample described, the (time stamp, converted sample time) pair.
struct collected {
    // Two entries exist from the start because fetch_ready and expect_reference index channels 0
    // and 1 directly.
    std::vector<std::vector<float>> channels = std::vector<std::vector<float>>(2);
    std::size_t fetches = 0;
    std::vector<std::int64_t> next_timestamps;
};

// Drains what is queued: ready says what to fetch and is overwritten with the description of the
// next sample, until that reports zero samples. A failed assertion leaves just this helper, not
// the test that called it.
void fetch_ready(directshow_aac_codec& codec, audio_frame_info& ready, collected& got)
{
    while (ready.no_samples != 0) {
        // Saved first, because the fetch replaces ready while the copy below still needs the old
        // count.
        const std::uint32_t n = ready.no_samples;
        std::vector<float> planar(std::size_t(n) * ready.no_channels);
        // The size given is the byte length of one channel's plane, not of the whole buffer: 1024
        // stereo samples need 2048 floats, and 4096 is passed.
        ASSERT_TRUE(codec.fetch_output(ready, ready, {reinterpret_cast<std::uint8_t*>(planar.data()), n * 4}));
        for (std::uint32_t c = 0; c < 2; ++c)
            got.channels[c].insert(got.channels[c].end(), planar.begin() + c * n, planar.begin() + (c + 1) * n);
        ++got.fetches;
        if (ready.no_samples != 0) got.next_timestamps.push_back(ready.timestamp);
    }
}

// Polls (fetch with an empty destination describes what is queued) until
// `frames` decoded frames came out, or a few seconds passed.
void fetch_until(directshow_aac_codec& codec, collected& got, std::size_t frames)
{
    // The deadline turns a codec that stalls into a short result instead of a hang, so callers
    // have to check the count or the samples afterwards. More than `frames` fetches are possible,
    // as fetch_ready takes all that is queued.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (got.fetches < frames && std::chrono::steady_clock::now() < deadline) {
        audio_frame_info ready{};
        ASSERT_TRUE(codec.fetch_output(ready, aac_info(0), frame_buffer{}));
        if (ready.no_samples == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        fetch_ready(codec, ready, got);
    }
}

// Compares the joined output with reference frames laid end to end, so it doesn't matter how the
// output was split into fetches. A tolerance of 0 asks for equal values.
void expect_reference(const collected& got, std::size_t first_frame, std::size_t frames, float tolerance)
{
    std::size_t at = 0;
    for (std::size_t f = first_frame; f < first_frame + frames; ++f)
        for (std::size_t k = 0; k < reference()[f][0].size(); ++k, ++at)
            for (int c = 0; c < 2; ++c) {
                // Stops at the first missing sample, before the index could run past a short
                // output.
                ASSERT_LT(at, got.channels[c].size());
                ASSERT_NEAR(got.channels[c][at], reference()[f][c][k], tolerance) << "frame " << f << " sample " << k;
            }
    // Catches surplus samples. Channel 0 stands for both, since fetch_ready appends the same
    // number to each.
    EXPECT_EQ(at, got.channels[0].size());
}

class directshow_aac : public ::testing::Test {
protected:
    // Being a fixture member, it outlives the codecs that a test body holds in locals, so their
    // destructors still find the graph they were built on.
    graph_stand_in stand_in;
    aac_test::stand_in_state& state() { return stand_in.state(); }
    // The payload dies on return, so the codec can't go on pointing into it. The frame serves for
    // set-up and isn't queued: tests submit frame 0 again and expect its output once.
    std::unique_ptr<directshow_aac_codec> make(std::size_t first = 0)
    {
        const auto p = aac_payload(first);
        return std::make_unique<directshow_aac_codec>(aac_info(first), as_payload(p));
    }
};

// A plain TEST with no graph_stand_in alive. It needs its own suite name because GoogleTest
// doesn't let TEST and TEST_F share one.
TEST(directshow_aac_absent, not_usable_without_the_platform_graph)
{
    const auto p = aac_payload(0);
    directshow_aac_codec codec(aac_info(0), as_payload(p));
    EXPECT_TRUE(codec.not_usable);
    audio_frame_info out{};
    EXPECT_FALSE(codec.submit_frame(out, aac_info(0), as_payload(p)));
    audio_candidate_request request{aac_info(0), as_payload(p), 0};
    EXPECT_EQ(directshow_aac_candidate(request), nullptr);
}

TEST_F(directshow_aac, refuses_to_build_when_a_step_fails)
{
    // A case alters either the graph's state or the offered frame and leaves the other as it is,
    // so a refusal can be traced to one cause.
    struct setup_case {
        const char* what;
        std::function<void(aac_test::stand_in_state&)> change;
        std::function<void(audio_frame_info&, std::vector<std::uint8_t>&)> frame;
    };
    const auto no_frame_change = [](audio_frame_info&, std::vector<std::uint8_t>&) {};
    const auto no_state_change = [](aac_test::stand_in_state&) {};
    // The granted 8192 bytes are half of the 16384 the graph asks for. Cutting one byte off the
    // payload makes the header's lengths reach one byte past its end.
    const setup_case cases[] = {
        {"no graph", [](auto& s) { s.graph_available = false; }, no_frame_change},
        {"no decoder filter", [](auto& s) { s.decoder_available = false; }, no_frame_change},
        {"decoder offers only 24-bit PCM", [](auto& s) { s.decoder_outputs = {aac_test::offer_s24}; },
         no_frame_change},
        {"block align does not match the channels",
         [](auto& s) { s.decoder_outputs = {{ds::ids::subtype_pcm, 1, 16, 2}}; }, no_frame_change},
        {"allocator grants a smaller buffer", [](auto& s) { s.granted_buffer_size = 8192; }, no_frame_change},
        {"not AAC", no_state_change, [](auto& info, auto&) { info.fourcc = fourcc("Opus"); }},
        {"no channels", no_state_change, [](auto& info, auto&) { info.no_channels = 0; }},
        {"header lengths beyond the payload", no_state_change, [](auto&, auto& p) { p.resize(p.size() - 1); }},
        {"no header at all", no_state_change, [](auto&, auto& p) { p.resize(20); }},
    };
    for (const setup_case& c : cases) {
        // The state is shared by all cases, so what an earlier one changed is put back first. A
        // new case that changes another field has to have it reset here too.
        aac_test::stand_in_state defaults;
        state().graph_available = defaults.graph_available;
        state().decoder_available = defaults.decoder_available;
        state().decoder_outputs = defaults.decoder_outputs;
        state().granted_buffer_size = defaults.granted_buffer_size;
        c.change(state());
        audio_frame_info info = aac_info(0);
        auto payload = aac_payload(0);
        c.frame(info, payload);
        directshow_aac_codec codec(info, as_payload(payload));
        EXPECT_TRUE(codec.not_usable) << c.what;
    }
}

TEST_F(directshow_aac, builds_the_graph_the_decoder_needs)
{
    auto codec = make();
    ASSERT_FALSE(codec->not_usable);
    EXPECT_EQ(state().filter_names, (std::vector<std::string>{"AAC Input", "AAC Decode", "AAC Output"}));
    ASSERT_EQ(state().codec_properties.size(), 1u);
    // These are output_format_property and output_format_pcm from the codec's header in text form:
    // the decoder is asked for PCM.
    EXPECT_EQ(state().codec_properties[0].first, "{3C790028-C0CE-4256-B1A2-1B0FC8B1DCDC}");
    EXPECT_EQ(state().codec_properties[0].second, "{696E1D31-548F-4036-825F-7026C60011BD}");
    // Without a reference clock the graph passes samples on as soon as they are decoded, rather
    // than holding them until their presentation times.
    EXPECT_TRUE(state().sync_source_none);

    const ds::media_type& offered = state().offered_input;
    EXPECT_TRUE(offered.fixed_size_samples);
    EXPECT_EQ(offered.sample_size, 4096u);
    // 0xFF is 255, the same number that marks AAC as the audio FourCC.
    EXPECT_EQ(offered.format.format_tag, 0xFF);
    EXPECT_EQ(offered.format.channels, 2);
    EXPECT_EQ(offered.format.samples_per_sec, 48000u);
    EXPECT_EQ(offered.format.avg_bytes_per_sec, 0u);
    EXPECT_EQ(offered.format.block_align, 0);
    // The AudioSpecificConfig travels as extra bytes of the wave format, so the decoder has it
    // before the first packet.
    EXPECT_EQ(offered.format.extra, stream().config);
    EXPECT_EQ(state().decided.buffers, 1);
    // This size is the limit for one compressed frame, which the test with the 20000 byte frame
    // relies on.
    EXPECT_EQ(state().decided.buffer_size, 16384);
    EXPECT_EQ(state().runs, 0) << "the graph runs from the first frame on";

    // The system's candidate list reaches it for an AAC frame.
    const auto p = aac_payload(0);
    // Goes through the general factory instead of make, and the cast tells which codec it picked.
    audio_codec_ptr chosen = create_audio_codec(aac_info(0), as_payload(p), 0);
    EXPECT_NE(dynamic_cast<directshow_aac_codec*>(chosen.get()), nullptr);

    // Without the codec property interface the decoder is still used.
    graph_stand_in other;
    other.state().decoder_has_codec_api = false;
    EXPECT_FALSE(make()->not_usable);
}

TEST_F(directshow_aac, decodes_every_frame_in_the_format_the_decoder_offers)
{
    // The tolerance is an absolute difference per float sample, applied to both channels.
    struct format_case {
        const char* what;
        std::vector<aac_test::pcm_offer> offers;
        std::uint16_t expected_tag;
        float tolerance;
    };
    // Float output has to match exactly. For 16-bit the tolerance is one integer step, 1 / 32767
    // or about 0.00003, plus a little for float rounding.
    const format_case cases[] = {
        {"float", {aac_test::offer_float}, 3, 0.0f},
        {"16-bit", {aac_test::offer_s16}, 1, 1.0f / 32767 + 1e-6f},
        {"24-bit passed over for 16-bit", {aac_test::offer_s24, aac_test::offer_s16}, 1, 1.0f / 32767 + 1e-6f},
    };
    const std::size_t frames = 20;
    for (const format_case& c : cases) {
        graph_stand_in local;
        local.state().decoder_outputs = c.offers;
        auto codec = make();
        ASSERT_FALSE(codec->not_usable) << c.what;
        EXPECT_EQ(local.state().chosen_output.format_tag, c.expected_tag) << c.what;

        collected got;
        for (std::size_t i = 0; i < frames; ++i) {
            const auto p = aac_payload(i);
            audio_frame_info ready{};
            ASSERT_TRUE(codec->submit_frame(ready, aac_info(i), as_payload(p))) << c.what << " frame " << i;
            // Whether a sample is ready here depends on how far the streaming thread has got, so
            // both outcomes are valid and the rest is collected by fetch_until.
            if (ready.no_samples != 0) {
                // A ready sample is described with the submitted frame's times.
                EXPECT_EQ(ready.timestamp, aac_info(i).timestamp);
                EXPECT_EQ(ready.fourcc, fourcc("FLTp"));
                EXPECT_EQ(ready.sample_rate, 48000u);
            }
            fetch_ready(*codec, ready, got);
        }
        fetch_until(*codec, got, frames);
        ASSERT_EQ(got.fetches, frames) << c.what;
        expect_reference(got, 0, frames, c.tolerance);
        // Twenty submits start the graph once: it runs from the first frame and isn't started
        // again.
        EXPECT_EQ(local.state().runs, 1);
    }
}

// Each fetch that leaves a sample described gives it the times of the frame
// whose output it just converted (matched by the frame counter).
TEST_F(directshow_aac, fetch_takes_times_from_the_converted_frames_record)
{
    auto codec = make();
    ASSERT_FALSE(codec->not_usable);
    const std::size_t frames = 8;
    for (std::size_t i = 0; i < frames; ++i) {
        const auto p = aac_payload(i);
        audio_frame_info ready{};
        ASSERT_TRUE(codec->submit_frame(ready, aac_info(i), as_payload(p)));
    }
    // Let everything decode before fetching, so that every fetch but the last
    // leaves a next sample.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        {
            // The streaming thread updates this count, so it is read under the lock. The inner
            // block releases the lock before the sleep, or that thread would be kept waiting.
            std::lock_guard<std::mutex> hold(state().lock);
            if (state().rendered == frames) break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    collected got;
    fetch_until(*codec, got, frames);
    ASSERT_EQ(got.fetches, frames);
    // Eight queued samples give eight fetches, and the last leaves nothing to describe, hence
    // seven entries.
    ASSERT_EQ(got.next_timestamps.size(), frames - 1);
    // After frame 0 is converted, the description of the next sample carries 1000, the time of
    // frame 0, not the 2000 of frame 1.
    for (std::size_t k = 0; k + 1 < frames; ++k) EXPECT_EQ(got.next_timestamps[k], aac_info(k).timestamp) << k;
}

TEST_F(directshow_aac, a_frame_too_long_for_the_buffer_is_skipped)
{
    auto codec = make();
    ASSERT_FALSE(codec->not_usable);
    collected got;
    // 20000 bytes exceed the 16384 byte sample buffer but make a well-formed payload, so the
    // submit succeeds and the frame is dropped later on.
    const std::vector<std::uint8_t> oversized(20000, 0x5A);
    for (std::size_t i = 0; i < 6; ++i) {
        audio_frame_info ready{};
        if (i == 3) {
            const auto big = aac_test::wrap(oversized, {});
            ASSERT_TRUE(codec->submit_frame(ready, aac_info(99), as_payload(big)));
            fetch_ready(*codec, ready, got);
        }
        const auto p = aac_payload(i);
        ASSERT_TRUE(codec->submit_frame(ready, aac_info(i), as_payload(p)));
        fetch_ready(*codec, ready, got);
    }
    fetch_until(*codec, got, 6);
    // The long frame sits between frames 2 and 3. An exact match shows that the decoder got frames
    // 0 to 5 as if it had never been there.
    expect_reference(got, 0, 6, 0.0f);
    // The codec is still alive here and its streaming thread may touch the state, so the lock is
    // needed.
    std::lock_guard<std::mutex> hold(state().lock);
    // Seven frames were submitted and six packets reached the decoder.
    EXPECT_EQ(state().packet_lengths.size(), 6u);
    for (std::int64_t length : state().packet_lengths) EXPECT_LE(length, 16384);
}

TEST_F(directshow_aac, refused_frames_leave_the_stream_going)
{
    auto codec = make();
    ASSERT_FALSE(codec->not_usable);
    collected got;
    audio_frame_info ready{};
    const auto first = aac_payload(0);
    ASSERT_TRUE(codec->submit_frame(ready, aac_info(0), as_payload(first)));
    fetch_ready(*codec, ready, got);

    // An empty frame (it must not become the end-of-stream marker), a header
    // whose lengths run past the payload, and a frame of another format.
    const auto empty = aac_test::wrap({}, {});
    EXPECT_FALSE(codec->submit_frame(ready, aac_info(1), as_payload(empty)));
    auto cut = aac_payload(1);
    // The config lies at the end of the payload, so this cuts 3 bytes off it while the header
    // still states the full length.
    cut.resize(cut.size() - 3);
    EXPECT_FALSE(codec->submit_frame(ready, aac_info(1), as_payload(cut)));
    audio_frame_info other = aac_info(1);
    other.fourcc = fourcc("Opus");
    EXPECT_FALSE(codec->submit_frame(ready, other, as_payload(first)));
    // A refused submit leaves a cleared description, so a caller can't take an old one for a ready
    // sample.
    EXPECT_EQ(ready.size, 0u);

    for (std::size_t i = 1; i < 4; ++i) {
        const auto p = aac_payload(i);
        ASSERT_TRUE(codec->submit_frame(ready, aac_info(i), as_payload(p)));
        fetch_ready(*codec, ready, got);
    }
    fetch_until(*codec, got, 4);
    // AAC frames depend on the ones before them, so an exact match also shows that nothing of the
    // refused frames reached the decoder.
    expect_reference(got, 0, 4, 0.0f);
    std::lock_guard<std::mutex> hold(state().lock);
    EXPECT_FALSE(state().end_of_stream);
}

TEST_F(directshow_aac, full_queue_refuses_the_129th_frame_until_the_thread_catches_up)
{
    // Set before the codec is built, so the thread can't take a packet before the queue is full.
    state().hold_streaming = true;
    auto codec = make();
    ASSERT_FALSE(codec->not_usable);
    for (std::size_t i = 0; i < 128; ++i) {
        const auto p = aac_payload(i);
        audio_frame_info ready{};
        // Nothing decoded yet: taken, with no samples described.
        ASSERT_TRUE(codec->submit_frame(ready, aac_info(i), as_payload(p))) << i;
        ASSERT_EQ(ready.no_samples, 0u);
    }
    const auto p = aac_payload(128);
    audio_frame_info ready{};
    // A full queue makes submit return false at once instead of blocking, and the caller keeps the
    // frame.
    EXPECT_FALSE(codec->submit_frame(ready, aac_info(128), as_payload(p)));
    EXPECT_EQ(ready.size, 0u);

    stand_in.release_streaming();
    collected got;
    // 128 and not 129: the refused frame isn't submitted again, so no output may come from it.
    fetch_until(*codec, got, 128);
    ASSERT_EQ(got.fetches, 128u);
    expect_reference(got, 0, 128, 0.0f);
}

TEST_F(directshow_aac, destruction_ends_a_waiting_streaming_thread)
{
    {
        auto codec = make();
        ASSERT_FALSE(codec->not_usable);
        collected got;
        for (std::size_t i = 0; i < 2; ++i) {
            const auto p = aac_payload(i);
            audio_frame_info ready{};
            ASSERT_TRUE(codec->submit_frame(ready, aac_info(i), as_payload(p)));
            fetch_ready(*codec, ready, got);
        }
        fetch_until(*codec, got, 2);
        ASSERT_EQ(got.fetches, 2u);  // the thread now waits for a packet
    }
    // Checked after the inner scope, once the codec's destructor has returned. By then the thread
    // has to be finished, not merely told to stop.
    EXPECT_TRUE(state().end_of_stream);
    EXPECT_TRUE(state().streaming_thread_ended);

    // Destroyed with a full queue and decoded samples nobody fetched: the
    // marker finds no room, the closing pin ends the stream all the same.
    graph_stand_in held;
    // The hold is never released by this test, so the destructor has to get the thread out by
    // itself.
    held.state().hold_streaming = true;
    {
        auto codec = make();
        for (std::size_t i = 0; i < 128; ++i) {
            const auto p = aac_payload(i);
            audio_frame_info ready{};
            ASSERT_TRUE(codec->submit_frame(ready, aac_info(i), as_payload(p)));
        }
    }
    EXPECT_TRUE(held.state().end_of_stream);
    EXPECT_TRUE(held.state().streaming_thread_ended);
}

// The renderer on its own: the types it takes, its bound, and a fetch that
// does not match the queued sample.
class plain_sample final : public ds::media_sample {
public:
    // Holds fixed bytes and one time value. The setters return false because the renderer has no
    // need to change a sample it receives.
    explicit plain_sample(std::vector<std::uint8_t> bytes, std::int64_t time) : bytes_(std::move(bytes)), time_(time) {}
    std::uint8_t* pointer() override { return bytes_.data(); }
    std::int64_t size() const override { return std::int64_t(bytes_.size()); }
    std::int64_t actual_data_length() const override { return std::int64_t(bytes_.size()); }
    bool set_actual_data_length(std::int64_t) override { return false; }
    bool get_time(std::int64_t& start, std::int64_t& end) const override
    {
        // Start and end are the same value, which the renderer hands back through collect's time
        // argument. In the codec that value is the frame counter.
        start = end = time_;
        return true;
    }
    bool set_time(std::int64_t, std::int64_t) override { return false; }

private:
    std::vector<std::uint8_t> bytes_;
    std::int64_t time_;
};

// Builds a consistent type unless told otherwise: 2 channels of 16 bits give a block align of 2 *
// 16 / 8 = 4, and an align_error of -2 turns it into 2.
ds::media_type pcm_type(const ds::guid& subtype, std::uint16_t tag, std::uint16_t bits, std::uint16_t channels,
                        int align_error = 0)
{
    ds::media_type t;
    t.major_type = ds::ids::media_type_audio;
    t.subtype = subtype;
    t.format_type = ds::ids::format_wave_format_ex;
    t.format.format_tag = tag;
    t.format.channels = channels;
    t.format.samples_per_sec = 44100;
    t.format.bits_per_sample = bits;
    t.format.block_align = std::uint16_t(channels * bits / 8 + align_error);
    return t;
}

TEST(aac_output_filter, accepts_16_bit_integer_and_32_bit_float_pcm_only)
{
    struct type_case {
        const char* what;
        ds::media_type type;
        bool accepted;
    };
    // This type and the next start as an accepted one and differ in a single field, so that field
    // alone can cause the refusal.
    ds::media_type video = pcm_type(ds::ids::subtype_pcm, 1, 16, 2);
    video.major_type = ds::guid{0x73646976};
    ds::media_type no_wave = pcm_type(ds::ids::subtype_pcm, 1, 16, 2);
    no_wave.format_type = ds::guid{};
    const type_case cases[] = {
        {"16-bit PCM", pcm_type(ds::ids::subtype_pcm, 1, 16, 2), true},
        {"32-bit float", pcm_type(ds::ids::subtype_ieee_float, 3, 32, 6), true},
        {"24-bit PCM", pcm_type(ds::ids::subtype_pcm, 1, 24, 2), false},
        {"32-bit PCM", pcm_type(ds::ids::subtype_pcm, 1, 32, 2), false},
        {"float tagged as PCM", pcm_type(ds::ids::subtype_ieee_float, 1, 32, 2), false},
        {"PCM subtype with float tag", pcm_type(ds::ids::subtype_pcm, 3, 16, 2), false},
        {"block align too small", pcm_type(ds::ids::subtype_pcm, 1, 16, 2, -2), false},
        {"block align too large", pcm_type(ds::ids::subtype_ieee_float, 3, 32, 2, 4), false},
        {"no channels", pcm_type(ds::ids::subtype_pcm, 1, 16, 0), false},
        {"not audio", video, false},
        {"no wave format", no_wave, false},
    };
    for (const type_case& c : cases) {
        // A new filter per case, so a type accepted earlier can't influence the next result.
        aac_output_filter filter;
        EXPECT_EQ(filter.check_media_type(c.type), c.accepted) << c.what;
        // set_media_type has to refuse on its own what check_media_type refuses, not rely on the
        // caller having asked first.
        EXPECT_EQ(filter.set_media_type(c.type), c.accepted) << c.what;
    }
}

TEST(aac_output_filter, converts_the_front_sample_and_keeps_it_on_a_mismatch)
{
    aac_output_filter filter;
    ASSERT_TRUE(filter.set_media_type(pcm_type(ds::ids::subtype_pcm, 1, 16, 2)));
    // Interleaved stereo: the three frames are (32767, -32767), (0, 16384) and (1, -1), 12 bytes
    // in all.
    const std::int16_t pcm[] = {32767, -32767, 0, 16384, 1, -1};
    std::vector<std::uint8_t> bytes(sizeof pcm);
    std::memcpy(bytes.data(), pcm, sizeof pcm);
    filter.do_render_sample(std::make_shared<plain_sample>(bytes, 7));
    // The buffer grows from 12 to 17 bytes. At 4 bytes a frame that is 4 whole frames and one byte
    // over, so this sample is later described with 4 samples.
    bytes.resize(4 * 2 * 2 + 1);  // a trailing partial frame is not a sample
    filter.do_render_sample(std::make_shared<plain_sample>(bytes, 8));

    audio_frame_info out{};
    // An empty destination asks just for a description of the front sample, which stays queued.
    // The time pointer may be null.
    ASSERT_TRUE(filter.collect(out, {}, {}, nullptr));
    EXPECT_EQ(out.no_samples, 3u);
    EXPECT_EQ(out.no_channels, 2u);
    EXPECT_EQ(out.sample_rate, 44100u);

    float planar[2][3] = {};
    const frame_buffer dest{reinterpret_cast<std::uint8_t*>(planar), 3 * 4};
    audio_frame_info wanted = out;
    std::int64_t time = -1;
    // The front sample has 3 samples, so asking for 4 is a mismatch. The sample has to survive
    // this refusal and the one for the wrong format below.
    wanted.no_samples = 4;
    EXPECT_FALSE(filter.collect(out, wanted, dest, &time));
    EXPECT_EQ(out.size, 0u);
    wanted.no_samples = 3;
    wanted.fourcc = fourcc("fowt");
    EXPECT_FALSE(filter.collect(out, wanted, dest, &time));
    wanted.fourcc = fourcc("FLTp");
    ASSERT_TRUE(filter.collect(out, wanted, dest, &time));
    // 7 is the time of the first sample, so neither refused fetch removed it.
    EXPECT_EQ(time, 7);
    EXPECT_FLOAT_EQ(planar[0][0], 1.0f);
    EXPECT_FLOAT_EQ(planar[1][0], -1.0f);
    // Integers are divided by 32767, so 16384 becomes about 0.50002. Index [1][1] is the second
    // channel of the second frame, which shows the interleaved data was split into planes.
    EXPECT_FLOAT_EQ(planar[1][1], 16384 / 32767.0f);
    EXPECT_EQ(out.no_samples, 4u);  // the next sample described

    // Without a destination nothing is converted; with one and an empty
    // queue there is nothing to give.
    filter.stop();
    // The second sample was still queued before the stop, so zero samples here means that stop
    // emptied the queue.
    EXPECT_TRUE(filter.collect(out, {}, {}, nullptr));
    EXPECT_EQ(out.no_samples, 0u);
    EXPECT_FALSE(filter.collect(out, wanted, dest, &time));
    filter.do_render_sample(std::make_shared<plain_sample>(bytes, 9));
    EXPECT_TRUE(filter.collect(out, {}, {}, nullptr));
    EXPECT_EQ(out.no_samples, 0u) << "a stopped renderer keeps nothing";
}

TEST(aac_output_filter, keeps_a_bounded_number_of_unfetched_samples)
{
    aac_output_filter filter;
    ASSERT_TRUE(filter.set_media_type(pcm_type(ds::ids::subtype_ieee_float, 3, 32, 1)));
    // One mono float is 4 bytes, so each sample is a single frame. Fifty more than the bound are
    // pushed, and they have to be absorbed without an error.
    for (std::size_t i = 0; i < aac_output_filter::max_queued_samples + 50; ++i)
        filter.do_render_sample(std::make_shared<plain_sample>(std::vector<std::uint8_t>(4), std::int64_t(i)));
    float sample = 0;
    std::size_t queued = 0;
    audio_frame_info out{};
    ASSERT_TRUE(filter.collect(out, {}, {}, nullptr));
    // Each fetch takes the front sample and describes the next, so the loop counts exactly what
    // was kept. Which samples were dropped isn't checked.
    while (out.no_samples != 0) {
        audio_frame_info wanted = out;
        ASSERT_TRUE(filter.collect(out, wanted, {reinterpret_cast<std::uint8_t*>(&sample), 4}, nullptr));
        ++queued;
    }
    EXPECT_EQ(queued, aac_output_filter::max_queued_samples);
}

}  // namespace
}  // namespace Zurudezave::ZAV::Codecs::details::audio_codec_impl
