// The keyframe test over the fake receive library on a fake clock: numbered
// quality requests at each flip and the first frame that answers each.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "app/tester/keyframe_results.h"
#include "app/tester/keyframe_tester.h"
#include "app/tester/monotonic_clock.h"
#include "app/tester/receiver.h"
#include "app/tester/tests/fakes/fake_receive.h"
#include "app/tester/tests/recording_window.h"

namespace latency_app {
namespace {

using testing::recording_window;

std::atomic<int64_t> now_ns{0};
void set_now_ms(int64_t ms) { now_ns = ms * 1'000'000; }

// A trap in the clock: the next read holds its caller, with the time of the
// moment it was armed, until the test releases it.
std::mutex trap_mutex;
std::condition_variable trap_changed;
bool trap_armed = false, trap_reached = false, trap_released = false;
int64_t trap_time = 0;

int64_t clock_now() {
    std::unique_lock<std::mutex> lock(trap_mutex);
    if (!trap_armed) return now_ns.load();
    trap_armed = false;
    trap_reached = true;
    trap_changed.notify_all();
    trap_changed.wait(lock, [] { return trap_released; });
    return trap_time;
}
void arm_clock_trap() {
    std::lock_guard<std::mutex> lock(trap_mutex);
    trap_armed = true;
    trap_reached = trap_released = false;
    trap_time = now_ns.load();
}
void wait_for_clock_trap() {
    std::unique_lock<std::mutex> lock(trap_mutex);
    trap_changed.wait(lock, [] { return trap_reached; });
}
void release_clock_trap() {
    std::lock_guard<std::mutex> lock(trap_mutex);
    trap_released = true;
    trap_changed.notify_all();
}

class observed_keyframe_tester : public keyframe_tester {
public:
    using keyframe_tester::keyframe_tester;
    std::vector<std::pair<bool, int64_t>> entries() const {
        std::lock_guard<std::mutex> lock(test_mutex_);
        auto* r = dynamic_cast<keyframe_results*>(results_.get());
        if (!r) return {};
        return {r->entries().begin(), r->entries().end()};
    }
};

class keyframe_test : public ::testing::Test {
protected:
    void SetUp() override {
        zav_fakes::reset_receive_fakes();
        set_now_ms(0);
        set_monotonic_clock(&clock_now);
        ZAV_recv_create_settings settings{"HOST (src)", "zav://127.0.0.1:5960", &rx, 0, "tester"};
        ZAV_recv_create(&rx.instance, &settings);
        source = zav_fakes::receiver_of(rx.instance);
        source->report_connection(true);
        test = std::make_unique<observed_keyframe_tester>(&window, &rx);
        ASSERT_TRUE(test->start(0));
    }
    void TearDown() override {
        test.reset();
        rx.disconnect();
        set_monotonic_clock(nullptr);
        zav_fakes::reset_receive_fakes();
    }

    // A frame of the quality given echoing request number `echo`, arriving now.
    void frame(bool high, int64_t echo) {
        video_frame_info info = zav_fakes::make_video_info(zav_fakes::fourcc_of("H264"), 64, 64, 48);
        info.quality = high ? 1 : 0;
        info.quality_timestamp = echo;
        info.frame_format_type = 2;  // taken whatever its frame format
        const auto result = source->deliver_video(info, std::vector<uint8_t>(48, 1));
        EXPECT_TRUE(result.completed);
    }

    std::vector<std::string> quality_requests() const {
        std::vector<std::string> out;
        for (const auto& x : source->xml_sent())
            if (x.find("quality_timestamp") != std::string::npos) out.push_back(x);
        return out;
    }

    size_t detections() const {
        size_t n = 0;
        for (const auto& s : window.sent()) n += notify_code(s.wparam) == notify_code_detection;
        return n;
    }

    recording_window window;
    receiver rx{&window};
    zav_fakes::fake_receiver* source = nullptr;
    std::unique_ptr<observed_keyframe_tester> test;
};

TEST_F(keyframe_test, flips_send_numbered_requests_alternating_high_and_low) {
    test->flip(true);
    test->flip(true);  // the same quality twice: one request
    test->flip(false);
    EXPECT_EQ(quality_requests(), (std::vector<std::string>{
                                      "<zav_video quality=\"high\" quality_timestamp=\"0\"/>",
                                      "<zav_video quality=\"low\" quality_timestamp=\"1\"/>",
                                  }));
}

TEST_F(keyframe_test, only_the_first_frame_of_the_asked_quality_and_number_answers) {
    set_now_ms(1000);
    test->flip(true);  // request 0, high
    set_now_ms(1100);
    frame(false, 0);  // the other quality never answers
    frame(false, 0);
    frame(true, -1);  // the high stream from before any request
    set_now_ms(1250);
    frame(true, 0);  // the answer
    set_now_ms(1300);
    frame(true, 0);  // already answered
    EXPECT_EQ(test->entries(), (std::vector<std::pair<bool, int64_t>>{{true, 250'000'000}}));
    const auto sent = window.sent();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back().wparam, notify_wparam(notify_code_detection, 1));
    EXPECT_EQ(sent.back().lparam, 250);

    set_now_ms(2500);
    test->flip(false);  // request 1, low
    set_now_ms(2600);
    frame(false, 0);  // echoing an older request: not counted
    EXPECT_EQ(test->entries().size(), 1u);
    frame(false, 1);
    EXPECT_EQ(test->entries().back(), std::make_pair(false, int64_t{100'000'000}));
    EXPECT_EQ(window.sent().back().wparam, notify_wparam(notify_code_detection, 0));
}

TEST_F(keyframe_test, an_answer_that_arrived_before_the_request_counts_without_an_entry) {
    // The frame's arrival is stamped at 990 ms; the request goes out at
    // 1000 ms before the frame's record copies the request it answers.
    set_now_ms(990);
    arm_clock_trap();
    video_frame_info info = zav_fakes::make_video_info(zav_fakes::fourcc_of("H264"), 64, 64, 48);
    info.quality = 1;
    info.quality_timestamp = 0;
    zav_fakes::delivery_result early;
    source->post_video(info, std::vector<uint8_t>(48), false, [&early](const zav_fakes::delivery_result& r) { early = r; });
    wait_for_clock_trap();
    set_now_ms(1000);
    test->flip(true);  // request 0, high
    release_clock_trap();
    source->flush();
    EXPECT_TRUE(early.completed);
    EXPECT_TRUE(test->entries().empty());
    EXPECT_EQ(detections(), 0u);
    // Answered already: a later echo of request 0 is not counted.
    set_now_ms(1100);
    frame(true, 0);
    EXPECT_TRUE(test->entries().empty());
    EXPECT_EQ(detections(), 0u);
}

TEST_F(keyframe_test, ten_flips_give_at_most_ten_entries_in_request_order) {
    bool high = false;
    for (int request = 0; request < 10; ++request) {
        high = !high;
        set_now_ms(request * 1500);
        test->flip(high);
        set_now_ms(request * 1500 + 40 + request);
        frame(!high, request);  // the old stream still flowing
        if (request % 3 == 2) continue;  // every third request goes unanswered
        frame(high, request);
        frame(high, request);
    }
    const auto entries = test->entries();
    ASSERT_EQ(entries.size(), 7u);
    int request = 0;
    for (const auto& [quality, delay] : entries) {
        while (request % 3 == 2) ++request;
        EXPECT_EQ(quality, request % 2 == 0) << request;
        EXPECT_EQ(delay, (40 + request) * int64_t{1'000'000}) << request;
        ++request;
    }
    EXPECT_EQ(detections(), 7u);
}

}  // namespace
}  // namespace latency_app
