// The factory's order and retries, and the decoder front's format tracking,
// driven through fake candidates that record every construction.
#include "codec/codecs/video/decoder_video.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Zurudezave::ZAV::Codecs {
namespace {

struct call {
    std::string name;
    decoder_flags flags;
    std::size_t gpus;
};

std::vector<call> calls;
int destroyed = 0;

// A codec that takes every frame and reports one picture of the input's size.
struct fake_codec : codec_interface::video {
    bool not_usable = true;
    bool accept_frames = true;
    explicit fake_codec(bool usable, bool accept) : not_usable(!usable), accept_frames(accept) {}
    ~fake_codec() override { ++destroyed; }
    bool submit_frame(video_frame_info& out, const video_frame_info& in, frame_data) override
    {
        out = accept_frames ? in : video_frame_info{};
        return accept_frames;
    }
    bool fetch_output(video_frame_info& out, const video_frame_info&, frame_buffer) override
    {
        out = {};
        return true;
    }
};

// Candidates: "gpu" is usable only with a matching GPU list entry and reports a
// left-out GPU otherwise; "hw" needs flag 1; "licensed" needs flag 4; "never"
// is never usable.
video_codec_ptr never(video_candidate_request& r)
{
    calls.push_back({"never", r.flags, r.gpus.size()});
    return make_usable<fake_codec>(false, true);
}
video_codec_ptr gpu_left_out(video_candidate_request& r)
{
    calls.push_back({"gpu", r.flags, r.gpus.size()});
    if (!r.gpus.empty()) r.gpu_left_out = true;
    return make_usable<fake_codec>(false, true);
}
video_codec_ptr hw(video_candidate_request& r)
{
    calls.push_back({"hw", r.flags, r.gpus.size()});
    return make_usable<fake_codec>((r.flags & decoder_flag_hardware) != 0, true);
}
video_codec_ptr licensed(video_candidate_request& r)
{
    calls.push_back({"licensed", r.flags, r.gpus.size()});
    return make_usable<fake_codec>(r.flags == decoder_flag_licensed, true);
}
video_codec_ptr refuses_frames(video_candidate_request& r)
{
    calls.push_back({"refuses", r.flags, r.gpus.size()});
    return make_usable<fake_codec>(true, false);
}

class factory : public ::testing::Test {
protected:
    void SetUp() override
    {
        calls.clear();
        destroyed = 0;
    }
    video_frame_info frame(std::int32_t w = 1920, std::int32_t h = 1080)
    {
        video_frame_info v{};
        v.fourcc = fourcc("H264");
        v.xres = w;
        v.yres = h;
        return v;
    }
    preferred_gpu_list one_gpu{{"Some adapter", preferred_gpu::e_equal}};
};

TEST_F(factory, first_usable_candidate_wins_and_earlier_ones_are_released)
{
    const video_candidate list[] = {never, hw, licensed};
    auto codec = create_video_codec(frame(), {}, decoder_flag_hardware | decoder_flag_licensed, {}, list);
    ASSERT_TRUE(codec);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].name, "never");
    EXPECT_EQ(calls[1].name, "hw");
    EXPECT_EQ(destroyed, 1);  // "never" went before the factory returned
}

TEST_F(factory, retries_without_gpu_list_when_a_gpu_was_left_out_then_with_licensed_bit_only)
{
    const video_candidate list[] = {gpu_left_out, licensed};
    auto codec = create_video_codec(frame(), {}, 5, one_gpu, list);
    ASSERT_TRUE(codec);
    const std::vector<std::pair<std::string, std::size_t>> expected = {
        {"gpu", 1}, {"licensed", 1}, {"gpu", 0}, {"licensed", 0}, {"gpu", 0}, {"licensed", 0}};
    ASSERT_EQ(calls.size(), expected.size());
    for (std::size_t i = 0; i < calls.size(); ++i) {
        EXPECT_EQ(calls[i].name, expected[i].first) << i;
        EXPECT_EQ(calls[i].gpus, expected[i].second) << i;
    }
    // The first two runs keep flags 5; the third reduces them to 4.
    EXPECT_EQ(calls[2].flags, 5u);
    EXPECT_EQ(calls[4].flags, 4u);
}

TEST_F(factory, no_gpu_retry_without_a_left_out_report_and_no_flag_retry_for_flag_4)
{
    const video_candidate list[] = {never};
    EXPECT_FALSE(create_video_codec(frame(), {}, 4, one_gpu, list));
    EXPECT_EQ(calls.size(), 1u);

    calls.clear();
    EXPECT_FALSE(create_video_codec(frame(), {}, 2, one_gpu, list));
    ASSERT_EQ(calls.size(), 2u);  // flags 2 -> 0, list dropped
    EXPECT_EQ(calls[1].flags, 0u);
    EXPECT_EQ(calls[1].gpus, 0u);
}

TEST_F(factory, at_most_three_runs)
{
    const video_candidate list[] = {gpu_left_out};
    EXPECT_FALSE(create_video_codec(frame(), {}, 3, one_gpu, list));
    EXPECT_EQ(calls.size(), 3u);
}

TEST_F(factory, decoder_front_finds_a_codec_per_format_and_keeps_a_refusing_one)
{
    const video_candidate list[] = {refuses_frames};
    decoder::video front(0, {}, list);
    video_frame_info out{};
    out.yres = 7;
    EXPECT_FALSE(front.process(out, frame(), {}));
    EXPECT_EQ(out.yres, 0);
    EXPECT_EQ(calls.size(), 1u);  // flags 0: one attempt
    EXPECT_FALSE(front.codec());  // released after it refused the first frame

    // Same format again: no new factory call.
    EXPECT_FALSE(front.process(out, frame(), {}));
    EXPECT_EQ(calls.size(), 1u);

    // Another size: a new factory call.
    EXPECT_FALSE(front.process(out, frame(1280, 720), {}));
    EXPECT_EQ(calls.size(), 2u);
}

TEST_F(factory, decoder_front_second_attempt_uses_flags_zero)
{
    const video_candidate list[] = {hw};
    decoder::video front(decoder_flag_hardware, one_gpu, list);
    video_frame_info out{};
    ASSERT_TRUE(front.process(out, frame(), {}));
    EXPECT_EQ(out.xres, 1920);
    ASSERT_TRUE(front.codec());
    EXPECT_EQ(calls.size(), 1u);
    ASSERT_TRUE(front.process(out, frame(), {}));  // held codec takes it
    EXPECT_EQ(calls.size(), 1u);

    calls.clear();
    const video_candidate only_licensed[] = {licensed};
    decoder::video second(decoder_flag_software, {}, only_licensed);
    EXPECT_FALSE(second.process(out, frame(), {}));
    // Attempt 1 with flags 2 (factory retries with 0), attempt 2 with flags 0.
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].flags, 2u);
    EXPECT_EQ(calls[1].flags, 0u);
    EXPECT_EQ(calls[2].flags, 0u);
}

}  // namespace
}  // namespace Zurudezave::ZAV::Codecs
