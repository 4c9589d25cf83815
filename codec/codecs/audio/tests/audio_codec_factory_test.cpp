// The audio factory's order and its one retry, with fake candidates that
// record every construction, and the system's list routing each format.
#include "codec/codecs/audio/audio_codec_factory.h"
#include "codec/codecs/audio/directshow/directshow_aac_codec.h"
#include "codec/codecs/audio/opus_codec.h"
#include "codec/codecs/audio/zav_audio.h"

#include <gtest/gtest.h>

#include <vector>

namespace Zurudezave::ZAV::Codecs {
namespace {

std::vector<decoder_flags> runs;  // the flags of every run of the counting candidate
// Counts destroyed fake codecs, which shows when the factory lets go of a rejected one.
int destroyed = 0;

// A codec that does no work: its usability is chosen at construction, and its destructor leaves a
// trace in the counter.
struct fake_codec : codec_interface::audio {
    bool not_usable = true;
    explicit fake_codec(bool usable) : not_usable(!usable) {}
    ~fake_codec() override { ++destroyed; }
    bool submit_frame(audio_frame_info& out, const audio_frame_info&, frame_data) override
    {
        out = {};
        return false;
    }
    bool fetch_output(audio_frame_info& out, const audio_frame_info&, frame_buffer) override
    {
        out = {};
        return true;
    }
};

// Logs the flags and then offers an unusable codec, so the factory goes on to the next candidate.
audio_codec_ptr counting(audio_candidate_request& r)
{
    runs.push_back(r.flags);
    return make_usable_audio<fake_codec>(false);
}
audio_codec_ptr never(audio_candidate_request&) { return make_usable_audio<fake_codec>(false); }
audio_codec_ptr always(audio_candidate_request&) { return make_usable_audio<fake_codec>(true); }

class audio_factory : public ::testing::Test {
protected:
    // The counters are globals, so they are reset to keep one test's results out of the next.
    void SetUp() override
    {
        runs.clear();
        destroyed = 0;
    }
    // A stereo 48 kHz frame of 480 samples; only the format code varies between tests.
    static audio_frame_info frame(std::uint32_t code)
    {
        audio_frame_info a{};
        a.size = sizeof a;
        a.fourcc = code;
        a.no_channels = 2;
        a.sample_rate = 48000;
        a.no_samples = 480;
        return a;
    }
};

TEST_F(audio_factory, first_usable_wins_and_earlier_ones_are_released)
{
    // The two rejected codecs must be gone while the winner still lives, hence a count of 2. The
    // counting candidate stands behind the winner and must not run.
    const audio_candidate list[] = {never, never, always, counting};
    audio_codec_ptr codec = create_audio_codec(frame(fourcc("fowt")), {}, 2, list);
    ASSERT_NE(codec, nullptr);
    EXPECT_EQ(destroyed, 2);
    EXPECT_TRUE(runs.empty());
}

TEST_F(audio_factory, retries_once_with_only_the_licensed_bit)
{
    struct retry_case {
        decoder_flags flags;
        std::vector<decoder_flags> expected_runs;
    };
    // The second run keeps only bit 4, and happens only if that changes the flags: 5 is followed
    // by 5 & 4 = 4 and 7 by 4, while 0 and 4 run once.
    const retry_case cases[] = {
        {0, {0}},
        {4, {4}},
        {1, {1, 0}},
        {2, {2, 0}},
        {5, {5, 4}},
        {7, {7, 4}},
    };
    const audio_candidate list[] = {counting};
    for (const retry_case& c : cases) {
        runs.clear();
        EXPECT_EQ(create_audio_codec(frame(audio_fourcc_aac), {}, c.flags, list), nullptr);
        EXPECT_EQ(runs, c.expected_runs) << "flags " << c.flags;
    }
}

// With no AAC decoder available (the platform graph absent here, no FFmpeg in
// the list), an AAC frame with flags 2 goes through the candidates twice, then
// empty.
TEST_F(audio_factory, aac_without_a_decoder_runs_twice_and_gives_nothing)
{
    // The counting candidate comes first, so it logs each pass before the real candidates decline
    // the frame.
    const audio_candidate list[] = {counting, zav_audio_candidate, opus_candidate, directshow_aac_candidate};
    EXPECT_EQ(create_audio_codec(frame(audio_fourcc_aac), {}, 2, list), nullptr);
    EXPECT_EQ(runs, (std::vector<decoder_flags>{2, 0}));
}

TEST_F(audio_factory, system_list_routes_native_and_opus_frames)
{
    using namespace details::audio_codec_impl;
    // No list is passed here, so the factory uses the system's own. The dynamic casts show which
    // codec took the frame.
    audio_codec_ptr native = create_audio_codec(frame(fourcc("fowt")), {}, 0);
    EXPECT_NE(dynamic_cast<zav_audio*>(native.get()), nullptr);
    audio_codec_ptr op = create_audio_codec(frame(fourcc("Opus")), {}, 0);
    EXPECT_NE(dynamic_cast<opus*>(op.get()), nullptr);
    // FLTp is what the Opus codec delivers, and no candidate takes it as input.
    EXPECT_EQ(create_audio_codec(frame(fourcc("FLTp")), {}, 0), nullptr);
}

}  // namespace
}  // namespace Zurudezave::ZAV::Codecs
