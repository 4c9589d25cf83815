// The receiver object and the tests' common base, over the fake receive
// library whose source thread makes the callbacks.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "app/tester/keyframe_results.h"
#include "app/tester/receiver.h"
#include "app/tester/tester.h"
#include "app/tester/tests/fakes/fake_receive.h"
#include "app/tester/tests/recording_window.h"

namespace latency_app {
namespace {

using testing::recording_window;

// Both strings are compared whole with what the fake source received. This one goes out when the
// connection is reported, the other when a test starts or resumes, so their order in xml_sent()
// shows which step ran.
const char* const codec_request = "<zav_video_codec type=\"licensed\"/>";
const char* const high_request = "<zav_video quality=\"high\"/>";

// A test that hands out tokens (with or without a buffer) and counts what
// comes back.
class probe_tester : public tester {
public:
    using tester::tester;
    // Token and buffer are switched separately, so a test can produce a token that comes without a
    // buffer. The frame's description is ignored.
    uintptr_t video_buffer_request(const video_frame_info&, int&, int&, void*& buffer) override {
        ++requests;
        // Without give_buffer the caller's pointer stays as it was passed in.
        if (give_buffer) buffer = storage;
        // 0 refuses the frame; 42 is merely a non-zero value that the tests look for again when
        // the frame is given back.
        return give_token ? 42 : 0;
    }
    void video_frame_done(uintptr_t token, bool failed, const video_frame_info&) override {
        ++dones;
        last_done_token = token;
        last_done_failed = failed;
    }
    int flip_period_ms() const override { return 1000; }

    bool give_token = true;
    bool give_buffer = true;
    // The counters are atomic because the source thread may raise them while the test's thread
    // reads. The plain fields below are read only after the call that delivers or completes a
    // frame has returned.
    std::atomic<int> requests{0};
    std::atomic<int> dones{0};
    uintptr_t last_done_token = 0;
    bool last_done_failed = false;
    // Requests don't check the payload size, so a delivered payload must fit in these 64 bytes;
    // the tests here deliver 16.
    uint8_t storage[64] = {};

protected:
    // The count tells a start, which makes results, from a resume, which keeps them, and from a
    // refused start, which makes none.
    std::unique_ptr<results> create_results() override {
        ++results_made;
        return std::make_unique<keyframe_results>();
    }

public:
    int results_made = 0;
};

// The fake library's state is shared by the whole process, so it is reset on both sides of each
// test. Receivers are locals of the test bodies and are therefore already destroyed when TearDown
// runs.
class receiver_test : public ::testing::Test {
protected:
    void SetUp() override { zav_fakes::reset_receive_fakes(); }
    void TearDown() override { zav_fakes::reset_receive_fakes(); }

    // A receive instance with rx as callbacks, as the dialog makes it.
    zav_fakes::fake_receiver& create(receiver& rx) {
        ZAV_recv_create_settings settings{"HOST (src)", "zav://127.0.0.1:5960", &rx, 0, "tester"};
        EXPECT_TRUE(ZAV_recv_create(&rx.instance, &settings));
        // The fake has to outlive its instance: the disconnect test still asks destroyed() through
        // this reference after the instance is gone.
        return *zav_fakes::receiver_of(rx.instance);
    }

    // A successful try is undone at once, so asking leaves the lock as it was. The in-flight test
    // asks from the same thread that made the request, so the answer depends on the lock refusing
    // its own holder.
    bool lock_is_free(receiver& rx) {
        if (!rx.tester_lock.try_lock()) return false;
        rx.tester_lock.unlock();
        return true;
    }

    recording_window window;
};

TEST_F(receiver_test, reports_each_change_of_connection_state_once) {
    receiver rx(&window);
    auto& fake = create(rx);
    // The first attempt failing changes nothing: the flag starts false.
    fake.report_connection(false);
    EXPECT_TRUE(window.sent().empty());
    EXPECT_FALSE(rx.is_connected());

    // The repeated report must add neither a notification nor a second codec request.
    fake.report_connection(true);
    fake.report_connection(true);
    EXPECT_TRUE(rx.is_connected());
    EXPECT_EQ(fake.xml_sent(), std::vector<std::string>{codec_request});

    fake.report_connection(false);
    const auto sent = window.sent();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].message, WM_TESTER_NOTIFY);
    // The values differ in the last digit only: 1 after the connection, 0 after the loss. Being
    // literals, they also catch a change in how wparam is packed.
    EXPECT_EQ(sent[0].wparam, 0x4260001u);
    EXPECT_EQ(sent[0].lparam, 0);
    EXPECT_EQ(sent[1].wparam, 0x4260000u);
    EXPECT_EQ(fake.xml_sent().size(), 1u);
}

TEST_F(receiver_test, disconnect_clears_the_flag_and_the_last_report_comes_from_the_source_thread) {
    receiver rx(&window);
    auto& fake = create(rx);
    fake.report_connection(true);
    rx.disconnect();
    EXPECT_FALSE(rx.is_connected());
    EXPECT_EQ(rx.instance, nullptr);
    EXPECT_TRUE(fake.destroyed());
    // The window is read without waiting, so the loss must have been reported by the time
    // disconnect() returns.
    const auto sent = window.sent();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].wparam, 0x4260000u);
    rx.disconnect();  // again: nothing to destroy
    EXPECT_EQ(window.sent().size(), 2u);
}

TEST_F(receiver_test, destruction_balances_the_startup) {
    // The test makes this one startup itself. A final count of 1 shows that neither the receiver
    // nor the create call adds another, while the single shutdown comes with the receiver's
    // destruction.
    ASSERT_TRUE(ZAV_recv_startup());
    {
        receiver rx(&window);
        create(rx).report_connection(true);
    }
    EXPECT_EQ(zav_fakes::startup_count(), 1);
    EXPECT_EQ(zav_fakes::shutdown_count(), 1);
}

TEST_F(receiver_test, refuses_video_without_a_test_and_audio_and_metadata_always) {
    receiver rx(&window);
    const video_frame_info info = zav_fakes::make_video_info(zav_fakes::fourcc_of("H264"), 64, 64, 100);
    int fourcc = 0, stride = 0;
    // Any non-null address will do: the null check after the call then proves that the receiver
    // cleared the pointer.
    void* buffer = &fourcc;
    EXPECT_EQ(rx.video_request(&info, &fourcc, &stride, &buffer), 0u);
    EXPECT_EQ(buffer, nullptr);
    // A refused frame gets no video_done, so the request itself must leave the lock free.
    EXPECT_TRUE(lock_is_free(rx));

    probe_tester test(&window, &rx);
    // Attaching by hand skips start(), which would need a connection.
    rx.active_tester = &test;
    audio_frame_info audio{};
    metadata_frame_info meta{};
    buffer = &fourcc;
    EXPECT_EQ(rx.audio_request(&audio, &fourcc, &stride, &buffer), 0u);
    EXPECT_EQ(buffer, nullptr);
    buffer = &fourcc;
    EXPECT_EQ(rx.metadata_request(&meta, &buffer, "<x/>"), 0u);
    EXPECT_EQ(buffer, nullptr);
    EXPECT_EQ(test.requests.load(), 0);
    EXPECT_TRUE(lock_is_free(rx));
    // The test is destroyed before rx, so a pointer set by hand is also cleared by hand, or rx
    // would be left pointing at a dead object.
    rx.active_tester = nullptr;
}

TEST_F(receiver_test, a_token_without_a_buffer_is_given_back_at_once) {
    receiver rx(&window);
    probe_tester test(&window, &rx);
    test.give_buffer = false;
    rx.active_tester = &test;
    const video_frame_info info = zav_fakes::make_video_info(zav_fakes::fourcc_of("H264"), 64, 64, 100);
    int fourcc = 0, stride = 0;
    void* buffer = nullptr;
    // The caller sees a plain refusal and will not complete the frame, so the receiver returns
    // token 42 to the test itself, marked as failed.
    EXPECT_EQ(rx.video_request(&info, &fourcc, &stride, &buffer), 0u);
    EXPECT_EQ(test.dones.load(), 1);
    EXPECT_EQ(test.last_done_token, 42u);
    EXPECT_TRUE(test.last_done_failed);
    EXPECT_TRUE(lock_is_free(rx));
    rx.active_tester = nullptr;
}

TEST_F(receiver_test, a_frame_in_flight_holds_the_lock_and_a_stop_waits_for_it) {
    receiver rx(&window);
    auto& fake = create(rx);
    fake.report_connection(true);
    probe_tester test(&window, &rx);
    ASSERT_TRUE(test.start(0));

    const video_frame_info info = zav_fakes::make_video_info(zav_fakes::fourcc_of("H264"), 64, 64, 16);
    int fourcc = 0, stride = 0;
    void* buffer = nullptr;
    std::atomic<bool> stopped{false};
    const uintptr_t token = rx.video_request(&info, &fourcc, &stride, &buffer);
    ASSERT_EQ(token, 42u);
    EXPECT_FALSE(lock_is_free(rx));
    // stop() blocks while the frame is in flight, so it needs its own thread; called here, it
    // would never let video_done run.
    std::thread ui([&] {
        test.stop();
        stopped = true;
    });
    // The pause gives stop() time to return wrongly. A slow thread start cannot fail the check,
    // since stopped is then still false.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(stopped);
    // This must come before the join, which would otherwise wait forever for a stop that waits for
    // this frame.
    rx.video_done(token, false, &info);
    ui.join();
    EXPECT_TRUE(stopped);
    EXPECT_EQ(test.dones.load(), 1);
    EXPECT_FALSE(test.last_done_failed);
    EXPECT_EQ(rx.active_tester, nullptr);
    EXPECT_TRUE(lock_is_free(rx));
}

TEST_F(receiver_test, frames_from_the_source_thread_reach_the_attached_test) {
    receiver rx(&window);
    auto& fake = create(rx);
    fake.report_connection(true);
    probe_tester test(&window, &rx);
    ASSERT_TRUE(test.start(0));
    const std::vector<uint8_t> payload(16, 7);
    const auto delivered =
        fake.deliver_video(zav_fakes::make_video_info(zav_fakes::fourcc_of("H264"), 64, 64, 16), payload);
    EXPECT_TRUE(delivered.completed);
    // The storage starts as zeros, so a 7 in the last of 16 bytes shows that the payload arrived
    // to its end.
    EXPECT_EQ(test.storage[15], 7);
    test.stop();
    EXPECT_FALSE(fake.deliver_video(zav_fakes::make_video_info(zav_fakes::fourcc_of("H264"), 64, 64, 16), payload)
                     .completed);
    // Still 1: the frame sent after the stop was turned away without asking the test.
    EXPECT_EQ(test.requests.load(), 1);
}

TEST_F(receiver_test, start_needs_a_connected_receiver) {
    probe_tester orphan(&window, nullptr);
    EXPECT_FALSE(orphan.start(1));
    EXPECT_FALSE(orphan.is_running());

    receiver rx(&window);
    // The instance exists but no connection has been reported, which is not enough for start().
    // The refusal must leave no results, no attachment and no change to the stream.
    auto& fake = create(rx);
    probe_tester test(&window, &rx);
    EXPECT_FALSE(test.start(1));
    EXPECT_FALSE(test.is_running());
    EXPECT_EQ(test.results_made, 0);
    EXPECT_EQ(rx.active_tester, nullptr);
    EXPECT_TRUE(fake.enable_calls().empty());
}

TEST_F(receiver_test, start_stop_and_resume_switch_the_stream) {
    receiver rx(&window);
    auto& fake = create(rx);
    fake.report_connection(true);
    probe_tester test(&window, &rx);
    ASSERT_TRUE(test.start(1));
    EXPECT_TRUE(test.is_running());
    EXPECT_EQ(test.test_length(), 1);
    EXPECT_EQ(rx.active_tester, &test);
    EXPECT_EQ(fake.xml_sent(), (std::vector<std::string>{codec_request, high_request}));

    // A lost and regained connection: resume sends the set-up again and
    // keeps the results.
    fake.report_connection(false);
    fake.report_connection(true);
    test.resume();
    EXPECT_EQ(fake.xml_sent(),
              (std::vector<std::string>{codec_request, high_request, codec_request, high_request}));
    EXPECT_EQ(test.results_made, 1);

    // The first stop hands the results over to the caller, so the second has none left to return.
    std::unique_ptr<results> first = test.stop();
    EXPECT_NE(first, nullptr);
    EXPECT_EQ(test.stop(), nullptr);
    EXPECT_FALSE(test.is_running());
    EXPECT_EQ(rx.active_tester, nullptr);

    const auto enables = fake.enable_calls();
    // Only a lower bound, enough for the indexes below. The order checked, video on twice and then
    // everything off, matches start, resume and stop.
    ASSERT_GE(enables.size(), 3u);
    EXPECT_TRUE(enables[0].video && !enables[0].audio && !enables[0].metadata);
    EXPECT_TRUE(enables[1].video);
    EXPECT_TRUE(!enables[2].video && !enables[2].audio && !enables[2].metadata);
}

TEST_F(receiver_test, set_up_goes_to_a_null_handle_while_not_connected) {
    receiver rx(&window);
    auto& fake = create(rx);
    fake.report_connection(true);
    probe_tester test(&window, &rx);
    ASSERT_TRUE(test.start(0));
    fake.report_connection(false);
    test.resume();  // attached again, but nothing reaches a lost source
    // Unlike start(), resume() attaches the test without a connection, yet the list still ends
    // with the request from the start.
    EXPECT_EQ(fake.xml_sent(), (std::vector<std::string>{codec_request, high_request}));
    EXPECT_EQ(rx.active_tester, &test);
}

}  // namespace
}  // namespace latency_app
