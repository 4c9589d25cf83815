/*
 * Ties a test's life to the receiver's attached tester and its video stream. Starting creates the
 * results under the test mutex, then attaches under the receiver's tester lock; stopping detaches
 * first and takes the results afterwards. The results pointer doubles as the running flag.
 */
#include "app/tester/tester.h"

#include "app/tester/monotonic_clock.h"
#include "app/tester/receiver.h"

namespace latency_app {
namespace {

constexpr const char* high_quality_request = "<zav_video quality=\"high\"/>";

}  // namespace

tester::tester(notify_window* window, receiver* receiver) : window_(window), receiver_(receiver) {}

tester::~tester() { detach(); }

bool tester::is_running() const {
    std::lock_guard<std::mutex> lock(test_mutex_);
    return results_ != nullptr;
}

bool tester::start(int minutes) {
    if (!receiver_ || !receiver_->is_connected()) return false;
    {
        std::lock_guard<std::mutex> lock(test_mutex_);
        // Starting again while running keeps the results gathered so far, though the length and
        // start time are replaced.
        if (!results_) results_ = create_results();
    }
    test_length_ = minutes;
    start_time_ = monotonic_now_ns();
    // The test mutex is released before the tester lock is taken: the client
    // thread takes them the other way round.
    resume();
    return true;
}

std::unique_ptr<results> tester::stop() {
    // Taking the tester lock exclusively waits out callbacks that hold it shared, so none is still
    // filling the results when they are handed over.
    detach();
    std::lock_guard<std::mutex> lock(test_mutex_);
    return std::move(results_);
}

void tester::resume() {
    if (!receiver_) return;
    std::unique_lock<std::shared_mutex> lock(receiver_->tester_lock);
    receiver_->active_tester = this;
    // Without an instance the tester stays attached, but video is not requested until resume runs
    // again.
    if (receiver_->instance) {
        prepare_stream();
        ZAV_recv_enable_streams(receiver_->instance, true, false, false);
    }
}

void tester::prepare_stream() { ZAV_recv_send_xml(connected_handle(), high_quality_request, 0); }

ZAV_recv_instance_t tester::connected_handle() const {
    if (!receiver_ || !receiver_->is_connected()) return nullptr;
    return receiver_->instance;
}

void tester::detach() {
    if (!receiver_) return;
    std::unique_lock<std::shared_mutex> lock(receiver_->tester_lock);
    receiver_->active_tester = nullptr;
    if (receiver_->instance) ZAV_recv_enable_streams(receiver_->instance, false, false, false);
}

}  // namespace latency_app
