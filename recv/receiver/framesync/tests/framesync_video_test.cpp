// The video half: pacing with an injected counter, pulls faster and slower
// than the source, field pulls, the waiting bound and buffer release.
#include "recv/receiver/framesync/framesync_limits.h"
#include "recv/receiver/framesync/tests/app_callbacks.h"
#include "recv/receiver/framesync/zav_recv_framesync_impl.h"
#include "runtime/time/time_base.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

namespace Zurudezave::ZAV::Zivurav::framesync {
namespace {

using testing::app_callbacks;

struct video_fixture : ::testing::Test {
    app_callbacks app;
    std::atomic<int64_t> now{1000};
    std::unique_ptr<zav_recv_framesync_impl> fs{zav_recv_framesync_impl::create(
        &app, e_audio_mode::application_buffers, 0, [this] { return now.load(); })};

    // A frame requested and completed; its token.
    uintptr_t deliver(int format = 0, int n = 30000, int d = 1001, const char* metadata = nullptr)
    {
        video_frame_info info{};
        info.size = 80;
        info.xres = 16;
        info.yres = 16;
        info.frame_rate_n = n;
        info.frame_rate_d = d;
        info.frame_format_type = format;
        info.metadata = metadata;
        int fourcc = 0, stride = 0;
        void* buffer = nullptr;
        const uintptr_t token = fs->video_request(&info, &fourcc, &stride, &buffer);
        if (token) fs->video_done(token, false, &info);
        return token;
    }
    uintptr_t pull(int field = 0, video_frame_info* out = nullptr)
    {
        video_frame_info local{};
        return fs->video().pull(out ? out : &local, field);
    }
    // The pacing step of one frame of n/d frames per second, in counter ticks.
    int64_t step(int64_t n, int64_t d) const
    {
        const int64_t base = fs->video().step_base();
        return (base * d + n / 2) / n;
    }
};

TEST_F(video_fixture, step_base_is_the_counter_frequency_times_0_992)
{
    EXPECT_EQ(fs->video().step_base(), (qpc_frequency() * 992'000 + 500'000) / 1'000'000);
}

TEST_F(video_fixture, a_burst_is_presented_at_0_992_of_the_frame_period_and_a_late_frame_at_once)
{
    const uintptr_t a = deliver(), b = deliver(), c = deliver();
    const int64_t s = step(30000, 1001);
    EXPECT_EQ(pull(), a);
    fs->video().free(a);
    now = 1000 + s - 1;
    EXPECT_EQ(pull(), a) << "the second frame is not due yet";
    fs->video().free(a);
    now = 1000 + s;
    EXPECT_EQ(pull(), b);
    fs->video().free(b);
    now = 1000 + 2 * s;
    EXPECT_EQ(pull(), c);
    fs->video().free(c);

    // Long after the schedule: the next frame is due at once, and the one
    // after it a period later.
    now = 1000 + 100 * s;
    const uintptr_t late = deliver(), next = deliver();
    EXPECT_EQ(pull(), late);
    fs->video().free(late);
    now = now + s;
    EXPECT_EQ(pull(), next);
    fs->video().free(next);
}

TEST_F(video_fixture, durations_fields_and_odd_rates)
{
    struct rate_case {
        int format, n, d;
        int64_t expected;
    };
    const int64_t base = fs->video().step_base();
    const rate_case cases[] = {
        {0, 60, 1, (base + 30) / 60},          // whole frame
        {1, 30000, 1001, step(60000, 1001)},   // a field lasts half a frame
        {0, 1, 2, base},                       // more than a second counts as one
        {0, 0, 1, base},                       // numerator 0 reads as 1
        {0, 30, -5, 0},                        // a negative denominator is no duration
        {3, -30, 1, base},                     // a negative numerator reads as 1
    };
    for (const rate_case& rc : cases) {
        SCOPED_TRACE(::testing::Message() << rc.format << " " << rc.n << "/" << rc.d);
        now = now + 10 * base;  // a fresh schedule
        const int64_t start = now;
        const uintptr_t first = deliver(rc.format, rc.n, rc.d), second = deliver(rc.format, rc.n, rc.d);
        const int field = rc.format == 1 ? 1 : 0;
        EXPECT_EQ(pull(field), first);
        fs->video().free(first);
        if (rc.expected > 0) {
            now = start + rc.expected - 1;
            EXPECT_EQ(pull(field), first);
            fs->video().free(first);
        }
        now = start + rc.expected;
        EXPECT_EQ(pull(field), second);
        fs->video().free(second);
    }
}

TEST_F(video_fixture, pulling_faster_returns_the_same_frame_and_each_pull_wants_its_free)
{
    const uintptr_t a = deliver();
    EXPECT_EQ(pull(), a);
    EXPECT_EQ(pull(), a);
    now = now + step(30000, 1001);
    const uintptr_t b = deliver();
    EXPECT_EQ(pull(), b);  // a is no longer current
    EXPECT_TRUE(app.released_video().empty()) << "two pulls of a are still held";
    fs->video().free(a);
    EXPECT_TRUE(app.released_video().empty());
    fs->video().free(a);
    EXPECT_EQ(app.released_video(), std::vector<uintptr_t>{a});
    fs->video().free(b);
    fs->video().free(0);
    fs->video().free(12345);  // not handed out: nothing happens
    EXPECT_EQ(app.released_video(), std::vector<uintptr_t>{a});
}

TEST_F(video_fixture, pulling_slower_keeps_two_ready_frames_and_three_in_field_mode)
{
    for (int field : {0, 1}) {
        SCOPED_TRACE(field);
        app.video_dones.clear();
        std::vector<uintptr_t> tokens;
        for (int i = 0; i < 6; ++i) tokens.push_back(deliver(field ? 1 : 0));
        now = now + 10 * fs->video().step_base();
        const std::size_t keep = field ? 3 : 2;
        const uintptr_t shown = pull(field);
        EXPECT_EQ(shown, tokens[6 - keep]);
        // The older ones went back, and the previous current frame of the
        // last round (if any) too.
        std::vector<uintptr_t> released = app.released_video();
        for (std::size_t i = 0; i + keep < 6; ++i)
            EXPECT_NE(std::find(released.begin(), released.end(), tokens[i]), released.end()) << i;
        fs->video().free(shown);
        // The rest follow one per pull.
        for (std::size_t i = 6 - keep + 1; i < 6; ++i) {
            EXPECT_EQ(pull(field), tokens[i]);
            fs->video().free(tokens[i]);
        }
    }
}

TEST_F(video_fixture, a_field_pull_does_not_take_the_other_field)
{
    const uintptr_t first = deliver(1);
    EXPECT_EQ(pull(1), first);
    fs->video().free(first);
    now = now + 10 * fs->video().step_base();
    const uintptr_t second_field = deliver(2);
    video_frame_info out{};
    EXPECT_EQ(pull(1, &out), first) << "the format-2 field stays queued";
    EXPECT_EQ(out.frame_format_type, 1);
    fs->video().free(first);
    EXPECT_EQ(pull(2), second_field);
    fs->video().free(second_field);

    // More than two ready with other fields in front: those are dropped
    // until a field of the pulled kind comes.
    const uintptr_t x = deliver(2), y = deliver(1);
    const uintptr_t z = deliver(2);
    (void)z;
    now = now + 10 * fs->video().step_base();
    EXPECT_EQ(pull(1), y);
    const std::vector<uintptr_t> released = app.released_video();
    EXPECT_NE(std::find(released.begin(), released.end(), x), released.end());
    fs->video().free(y);
}

TEST_F(video_fixture, seventeen_waiting_are_released_when_an_eighteenth_completes)
{
    // Frames due a second apart, none due yet.
    std::vector<uintptr_t> tokens;
    for (int i = 0; i < 17; ++i) tokens.push_back(deliver(0, 1, 1));
    tokens.push_back(deliver(0, 1, 1));
    EXPECT_EQ(app.released_video().size(), 17u);
    EXPECT_EQ(app.released_video().front(), tokens.front());
    EXPECT_EQ(app.released_video().back(), tokens[16]);
    EXPECT_EQ(pull(), 0u) << "the new frame waits for its time";
    now = now + 30 * fs->video().step_base();
    EXPECT_EQ(pull(), tokens.back());
    fs->video().free(tokens.back());
}

TEST_F(video_fixture, failed_and_refused_frames_and_the_metadata_copy)
{
    video_frame_info info{};
    info.frame_rate_n = 30;
    info.frame_rate_d = 1;
    int fourcc = 0, stride = 0;
    void* buffer = nullptr;
    const uintptr_t t = fs->video_request(&info, &fourcc, &stride, &buffer);
    fs->video_done(t, true, &info);
    EXPECT_EQ(app.released_video(), std::vector<uintptr_t>{t}) << "a failed frame's buffer goes back at once";
    video_frame_info out;
    std::memset(&out, 0xab, sizeof out);
    EXPECT_EQ(pull(0, &out), 0u);
    const video_frame_info zero{};
    EXPECT_EQ(std::memcmp(&out, &zero, sizeof out), 0);

    app.refuse = true;
    EXPECT_EQ(fs->video_request(&info, &fourcc, &stride, &buffer), 0u);
    fs->video_done(77, false, &info);  // not a token of ours
    app.refuse = false;

    std::string text = "<frame n=\"1\"/>";
    const uintptr_t m = deliver(0, 30, 1, text.c_str());
    text.assign(text.size(), 'x');  // the library's text is gone after the request
    ASSERT_EQ(pull(0, &out), m);
    ASSERT_NE(out.metadata, nullptr);
    EXPECT_STREQ(out.metadata, "<frame n=\"1\"/>");
    fs->video().free(m);

    const std::string huge(max_metadata_bytes, 'a');
    now = now + 10 * fs->video().step_base();
    const uintptr_t h = deliver(0, 30, 1, huge.c_str());
    ASSERT_EQ(pull(0, &out), h);
    EXPECT_EQ(out.metadata, nullptr) << "a text over the bound is not kept";
    fs->video().free(h);
}

TEST_F(video_fixture, destroy_gives_every_buffer_back)
{
    const uintptr_t a = deliver();
    EXPECT_EQ(pull(), a);  // current and pulled
    deliver();             // waiting or ready
    video_frame_info info{};
    int fourcc = 0, stride = 0;
    void* buffer = nullptr;
    fs->video_request(&info, &fourcc, &stride, &buffer);  // requested, never completed
    fs.reset();
    EXPECT_EQ(app.released_video().size(), 3u);
}

TEST_F(video_fixture, deliveries_and_pulls_from_two_threads)
{
    std::atomic<bool> stop{false};
    std::thread puller([&] {
        while (!stop) {
            now.fetch_add(1000);
            if (const uintptr_t t = pull()) fs->video().free(t);
        }
    });
    for (int i = 0; i < 2000; ++i) deliver(i % 4, 60, 1);
    stop = true;
    puller.join();
    fs.reset();
    const std::vector<uintptr_t> released = app.released_video();
    EXPECT_EQ(released.size(), 2000u);
}

}  // namespace
}  // namespace Zurudezave::ZAV::Zivurav::framesync
