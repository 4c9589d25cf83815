// The latency test end to end over the fake receive library and a decoder
// that paints what the fake source shows: flips on a fake clock, one
// detection per flip, and what the results keep.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "app/tester/analysis_size.h"
#include "app/tester/tests/latency_harness.h"

namespace latency_app {
namespace {

using namespace latency_app::testing;

constexpr int64_t frame_ms = 20;

// The source shows colour `which` for every frame until a flip's colour
// change, delay_ms after the flip. Before each flip the test waits until the
// analysis has caught up, so that every frame is looked at under the flip
// state that held when it arrived.
TEST(latency_test, one_detection_per_flip_with_its_delay) {
    latency_harness h;
    ASSERT_TRUE(h.started);
    const int64_t delays_ms[] = {60, 100, 140, 200, 80, 120, 20};
    int shown = 0;  // green: the colour for flip state false
    int64_t now = 0, last = 0;
    auto frames_until = [&](int64_t until_ms, int64_t change_at_ms, int colour_after) {
        for (; now < until_ms; now += frame_ms) {
            set_now_ms(now);
            if (now >= change_at_ms) shown = colour_after;
            frame_shape s;
            s.which = shown;
            last = h.send(s);
        }
        ASSERT_TRUE(h.wait_kept(last));
    };
    // A second of the idle colour first: analysed and kept, never measured.
    frames_until(1000, 1 << 30, 0);
    bool state = false;
    for (int64_t delay : delays_ms) {
        state = !state;
        set_now_ms(now);
        h.test->flip(state);
        h.test->flip(state);  // the same state again is no flip
        frames_until(now + 2000, now + delay, state ? 1 : 0);
    }

    const auto sent = h.window.sent();
    std::vector<notification> detections;
    for (const auto& n : sent)
        if (notify_code(n.wparam) == notify_code_detection) detections.push_back(n);
    ASSERT_EQ(detections.size(), std::size(delays_ms));
    const auto ticks = h.test->ticks();
    ASSERT_EQ(ticks.size(), std::size(delays_ms));
    for (size_t i = 0; i < std::size(delays_ms); ++i) {
        const bool flag = i % 2 == 0;  // the first flip goes to true (red)
        EXPECT_EQ(detections[i].message, WM_TESTER_NOTIFY);
        EXPECT_EQ(detections[i].wparam, notify_wparam(notify_code_detection, flag ? 1 : 0)) << i;
        EXPECT_EQ(detections[i].lparam, delays_ms[i]) << i;
        EXPECT_EQ(ticks[i], std::make_pair(flag, delays_ms[i] * 1'000'000)) << i;
    }
    // Every frame kept (all are I-frames), one measured per flip, none
    // during the first second.
    const auto kept = h.test->kept();
    EXPECT_EQ(kept.size(), static_cast<size_t>(now / frame_ms));
    size_t measured = 0;
    for (size_t i = 0; i < kept.size(); ++i) {
        if (!kept[i].measured) continue;
        ++measured;
        EXPECT_GE(i, 1000 / frame_ms);
    }
    EXPECT_EQ(measured, std::size(delays_ms));
}

TEST(latency_test, a_frame_from_before_the_flip_consumes_it_unmeasured) {
    latency_harness h;
    h.test->flip(true);  // flip 0: red
    frame_shape red;
    red.which = 1;
    set_now_ms(100);
    ASSERT_TRUE(h.wait_kept(h.send(red)));
    ASSERT_EQ(h.test->ticks().size(), 1u);

    // The next frame shows the next colour, green, but arrives at 990 ms,
    // before the flip to green at 1000 ms; it is analysed after the flip.
    set_now_ms(990);
    frame_shape green_frame;
    const std::vector<uint8_t> payload = make_payload(green_frame);
    const video_frame_info info =
        zav_fakes::make_video_info(green_frame.fourcc, 64, 64, static_cast<uint32_t>(payload.size()), 500);
    int fourcc = 0, stride = 0;
    void* buffer = nullptr;
    const uintptr_t token = h.rx.video_request(&info, &fourcc, &stride, &buffer);
    ASSERT_NE(token, 0u);
    std::memcpy(buffer, payload.data(), payload.size());
    set_now_ms(1000);
    h.test->flip(false);
    h.rx.video_done(token, false, &info);
    ASSERT_TRUE(h.wait_kept(500));

    // Later green frames find the flip consumed.
    set_now_ms(1040);
    ASSERT_TRUE(h.wait_kept(h.send(green_frame)));
    EXPECT_EQ(h.test->ticks().size(), 1u);
    size_t detections = 0;
    for (const auto& n : h.window.sent()) detections += notify_code(n.wparam) == notify_code_detection;
    EXPECT_EQ(detections, 1u);
}

// A flip whose detecting frame comes over another connection than the one
// the flip was made in is reported apart and measures nothing: its time
// holds the outage. A loss that is over before the flip changes nothing.
TEST(latency_test, a_flip_seen_only_after_a_loss_of_the_connection_is_reported_apart_and_not_measured) {
    struct loss_case {
        const char* name;
        int64_t lost_ms, back_ms;  // the outage, against a flip at 1000 ms
        bool across;
    };
    const loss_case cases[] = {
        {"flip before the loss", 1500, 6000, true},
        {"flip during the outage", 500, 6000, true},
        {"outage over before the flip", 200, 600, false},
    };
    for (const loss_case& c : cases) {
        latency_harness h;
        ASSERT_TRUE(h.started);
        frame_shape green_frame, red_frame;
        red_frame.which = 1;
        set_now_ms(100);
        ASSERT_TRUE(h.wait_kept(h.send(green_frame)));
        struct step {
            int64_t at_ms;
            int what;  // 0 lost, 1 back, 2 flip to red
        };
        std::vector<step> steps{{c.lost_ms, 0}, {c.back_ms, 1}, {1000, 2}};
        std::sort(steps.begin(), steps.end(), [](const step& a, const step& b) { return a.at_ms < b.at_ms; });
        for (const step& s : steps) {
            set_now_ms(s.at_ms);
            if (s.what == 2) h.test->flip(true);
            else h.source->report_connection(s.what == 1);
        }
        // The first frame after everything shows red.
        const int64_t seen_at = std::max<int64_t>(c.back_ms, 1000) + 40;
        set_now_ms(seen_at);
        ASSERT_TRUE(h.wait_kept(h.send(red_frame))) << c.name;

        const auto kept = h.test->kept();
        ASSERT_EQ(kept.size(), 2u) << c.name;
        EXPECT_EQ(kept[1].across_loss, c.across) << c.name;
        EXPECT_EQ(kept[1].measured, !c.across) << c.name;
        EXPECT_EQ(kept[1].latency, (seen_at - 1000) * 1'000'000) << c.name;
        EXPECT_EQ(h.test->ticks().size(), c.across ? 0u : 1u) << c.name;
        std::vector<notification> detections;
        for (const auto& n : h.window.sent())
            if (notify_code(n.wparam) == notify_code_detection ||
                notify_code(n.wparam) == notify_code_detection_across_loss)
                detections.push_back(n);
        ASSERT_EQ(detections.size(), 1u) << c.name;
        EXPECT_EQ(detections[0].wparam,
                  notify_wparam(c.across ? notify_code_detection_across_loss : notify_code_detection, 1))
            << c.name;
        EXPECT_EQ(detections[0].lparam, seen_at - 1000) << c.name;
    }
}

TEST(latency_test, large_pictures_are_shrunk_to_fit_1080p) {
    const struct {
        int32_t w, h, w_after, h_after;
    } cases[] = {
        {3840, 2160, 1920, 1080}, {2048, 1080, 1920, 1012}, {1440, 1600, 972, 1080},
        {1920, 1080, 1920, 1080}, {2560, 800, 2560, 800},  // few enough pixels, though wider
        {2880, 1620, 1920, 1080}, {64, 64, 64, 64},
    };
    for (const auto& c : cases)
        EXPECT_EQ(analysis_size(c.w, c.h), (picture_size{c.w_after, c.h_after})) << c.w << "x" << c.h;

    // And through the analysis, whose kept record then describes the
    // picture it looked at.
    latency_harness h;
    frame_shape big;
    big.width = 3840;
    big.height = 2160;
    const int64_t t = h.send(big);
    ASSERT_TRUE(h.wait_kept(t));
    EXPECT_EQ(h.test->kept()[0].xres, 1920);
    EXPECT_EQ(h.test->kept()[0].yres, 1080);
}

TEST(latency_test, refuses_frames_it_cannot_measure) {
    latency_harness h;
    const uint32_t kvq2 = zav_fakes::fourcc_of("KVQ2");
    video_frame_info field = zav_fakes::make_video_info(kvq2, 64, 64, 8);
    field.frame_format_type = 1;
    // No buffer for a frame larger than any record takes: no token either.
    const video_frame_info huge = zav_fakes::make_video_info(kvq2, 64, 64, uint32_t{200} << 20);
    const video_frame_info refused[] = {field, zav_fakes::make_video_info(kvq2, 0, 0, 8), huge};
    for (const video_frame_info& info : refused) {
        int fourcc = 0, stride = 0;
        void* buffer = nullptr;
        EXPECT_EQ(h.test->video_buffer_request(info, fourcc, stride, buffer), 0u);
        EXPECT_EQ(buffer, nullptr);
        EXPECT_EQ(fourcc, static_cast<int>(kvq2));
    }
    // A frame taken while running, then completed after the stop, is freed.
    const video_frame_info info = zav_fakes::make_video_info(kvq2, 64, 64, 8);
    int fourcc = 0, stride = 0;
    void* buffer = nullptr;
    const uintptr_t token = h.test->video_buffer_request(info, fourcc, stride, buffer);
    ASSERT_NE(token, 0u);
    std::unique_ptr<results> taken = h.test->stop();
    ASSERT_NE(taken, nullptr);
    h.test->video_frame_done(token, false, info);
    EXPECT_EQ(h.test->video_buffer_request(info, fourcc, stride, buffer), 0u);
    EXPECT_EQ(h.source->deliver_video(info, std::vector<uint8_t>(8)).token, 0u);
}

}  // namespace
}  // namespace latency_app
