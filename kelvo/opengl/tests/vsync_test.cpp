/*
 * Tests frame pacing and the polling of the monitor's HDR state against a simulated platform. The
 * fixture hands the platform a clock and a sleep of its own, so time moves only when something
 * sleeps or a test advances it, and waits can be checked to the tick. Hooks must be set before the
 * object that depends on them is asked for a result.
 */
#include "kelvo/opengl/vsync.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace Kelvo::OpenGL::output {
namespace {

namespace pg = platform::gl;

// A clock of 480000 ticks a second that sleeping moves forward.
struct test_clock : ::testing::Test {
    // Both hooks lock this, because the two-thread test reaches the clock from several threads at
    // once.
    std::mutex lock;
    std::int64_t now = 480000;
    std::vector<std::int64_t> sleeps;
    test_clock() {
        pg::hooks::set_clock([this] { std::lock_guard g(lock); return now; }, 480000);
        pg::hooks::set_sleep([this](std::int64_t t) {
            std::lock_guard g(lock);
            sleeps.push_back(t);
            now += t;
        });
    }
    // The hooks hold a pointer to this fixture, so they go before its members do.
    ~test_clock() override { pg::hooks::reset(); }
    void advance(std::int64_t t) {
        std::lock_guard g(lock);
        now += t;
    }
};

TEST_F(test_clock, RatiosFollowTheMonitorRate) {
    struct row {
        unsigned hz;
        long denominator;
    } rows[] = {{60, 8000}, {144, 3333}, {0, 8000}, {1, 8000}};
    for (const row& r : rows) {
        pg::hooks::set_monitor_rate(r.hz);
        vsync v;
        EXPECT_EQ(v.frame_time_as_ratio(), (std::pair<long, long>(r.denominator, 480000))) << r.hz;
        EXPECT_EQ(v.frame_rate_as_ratio(), (std::pair<long, long>(480000, r.denominator)));
        EXPECT_TRUE(v.set_monitor());  // the same monitor again
        EXPECT_FALSE(v.composition_enabled());
    }
}

TEST_F(test_clock, WaitsLandOnTicksAndKeepTheEstimate) {
    vsync v;
    v();
    const std::int64_t first = now;
    // At 60 Hz blanks fall on multiples of 8000 ticks.
    EXPECT_EQ(first % 8000, 0);
    for (int i = 0; i < 5; ++i) v();
    EXPECT_EQ(now, first + 5 * 8000);
    EXPECT_NEAR(v.frame_time(), 1.0f / 60, 1e-6);
    // A missed blank (two periods) leaves the estimate alone.
    advance(8000);
    v();
    EXPECT_NEAR(v.frame_time(), 1.0f / 60, 1e-6);
    EXPECT_NEAR(v.frame_rate(), 60.0f, 1e-3);
}

TEST_F(test_clock, WithoutVblankCallsTheLoopIsPacedBySleeping) {
    pg::hooks::withhold_vblank_calls(true);
    vsync v;
    EXPECT_EQ(v.frame_time(), 0.0f);  // no monitor chosen until asked
    v();
    EXPECT_TRUE(sleeps.empty());
    ASSERT_TRUE(v.set_monitor());
    v();  // at once: a whole frame's sleep (17 ms)
    v();  // 17 ms later: none
    sleeps.clear();
    advance(4800);  // 10 ms after the previous call, 16.7 ms frames: 7 ms
    v();
    ASSERT_EQ(sleeps.size(), 1u);
    // A millisecond is 480 ticks. Of 16.67 ms, 6.67 remain after 10, rounded up to 7, or 3360
    // ticks.
    EXPECT_EQ(sleeps[0], 7 * 480);

    pg::hooks::set_monitor_rate(5);  // 200 ms frames sleep at most 100 ms
    vsync slow;
    slow.set_monitor();
    slow();
    sleeps.clear();
    slow();
    ASSERT_EQ(sleeps.size(), 1u);
    EXPECT_EQ(sleeps[0], 100 * 480);
}

TEST_F(test_clock, TwoThreadsWaitOnOneObject) {
    vsync v;
    std::atomic<bool> go{false};
    auto loop = [&] {
        while (!go) std::this_thread::yield();
        for (int i = 0; i < 50; ++i) v();
    };
    std::thread a(loop), b(loop);
    go = true;
    for (int i = 0; i < 50; ++i) v.frame_time_as_ratio();
    a.join();
    b.join();
    // Each thread's waits move the clock for the other, so only a loose range can be expected.
    const float t = v.frame_time();
    EXPECT_GT(t, 0.0f);
    EXPECT_LT(t, 1.0f);
}

TEST(HdrMonitor, SdrUntilTheOutputSaysHdr) {
    hdr_monitor_caps caps(nullptr);
    EXPECT_FALSE(caps.is_hdr_monitor());
    EXPECT_FALSE(caps.hdr_capabilities_changed());
    pg::hooks::set_hdr_output(true);
    EXPECT_TRUE(caps.hdr_capabilities_changed());
    EXPECT_FALSE(caps.hdr_capabilities_changed());
    EXPECT_TRUE(caps.is_hdr_monitor());
    // No fixture resets the hooks here.
    pg::hooks::reset();
}

}  // namespace
}  // namespace Kelvo::OpenGL::output
