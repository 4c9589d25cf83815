/*
 * Receives frames for the latency test and hands them to its two worker threads. A buffer request
 * creates a record stamped with its arrival, test and connection; the done call queues it for
 * decoding, from where it moves on to analysis. Flips change the state, count and time under
 * test_mutex_, which the analysis thread copies to work out a latency. Teardown follows the same
 * direction: receiver first, then decoding, then analysis.
 */
#include "app/tester/latency_tester.h"

#include <system_error>

#include "app/tester/latency_results.h"
#include "app/tester/monotonic_clock.h"
#include "app/tester/receiver.h"

namespace latency_app {

latency_tester::latency_tester(notify_window* window, receiver* receiver, uint32_t colour_false,
                               uint32_t colour_true, video_decoder_factory factory)
    : tester(window, receiver), colours_{colour_false, colour_true}, factory_(std::move(factory)) {
    // Started in the body, when the queues and the factory it uses are already built.
    decode_thread_ = std::thread([this] { decode_thread(); });
    try {
        analysis_thread_ = std::thread([this] { analysis_thread(); });
    } catch (...) {
        // The destructor does not run after a throwing constructor, and destroying a thread that
        // is still joinable would end the process, so the decode thread is ended and joined here.
        decode_queue_.push_end();
        decode_thread_.join();
        throw;
    }
}

latency_tester::~latency_tester() {
    // No callback may reach a test whose threads and queues are going, so the
    // receiver lets go of it first; switching the streams off stays with the
    // base destructor.
    if (receiver_) {
        std::unique_lock<std::shared_mutex> lock(receiver_->tester_lock);
        if (receiver_->active_tester == this) receiver_->active_tester = nullptr;
    }
    if (decode_thread_.joinable()) {
        // Clearing first lets the thread reach the end marker without decoding the backlog.
        decode_queue_.clear();
        decode_queue_.push_end();
        decode_thread_.join();
    }
    // The decode thread has ended, so nothing reaches the analysis queue
    // after its end marker.
    if (analysis_thread_.joinable()) {
        analysis_queue_.clear();
        analysis_queue_.push_end();
        analysis_thread_.join();
    }
    decode_queue_.clear();
    analysis_queue_.clear();
}

uintptr_t latency_tester::video_buffer_request(const video_frame_info& frame, int& fourcc, int&,
                                               void*& buffer) {
    // Taken before anything else, so that waiting for the lock or for memory does not add to the
    // latency.
    const int64_t arrival = monotonic_now_ns();
    fourcc = static_cast<int>(frame.fourcc);
    if ((frame.xres == 0 && frame.yres == 0) || frame.frame_format_type != 0) return 0;
    int32_t test_id;
    {
        std::lock_guard<std::mutex> lock(test_mutex_);
        if (!results_) return 0;
        test_id = results_->id();
    }
    // No buffer, no token: the frame is dropped as if refused.
    frame_record_ptr record = make_frame_record(frame);
    if (!record) return 0;
    record->test_id = test_id;
    // Compared later with the generation at the flip, to tell a delay that spans a lost connection
    // from a real measurement.
    if (receiver_) record->connection_generation = receiver_->connection_generation();
    write_default_compressed_frame_header(record->data);
    record->arrival_time = arrival;
    record->buffer_ready_time = monotonic_now_ns();
    buffer = record->data;
    return reinterpret_cast<uintptr_t>(record.release());
}

void latency_tester::video_frame_done(uintptr_t token, bool failed, const video_frame_info&) {
    // Takes back the record released as the token, so the early returns free it.
    frame_record_ptr record(reinterpret_cast<frame_record*>(token));
    if (!record) return;
    record->completed_time = monotonic_now_ns();
    if (failed || !is_running()) return;
    frames_received_.fetch_add(1, std::memory_order_relaxed);
    decode_queue_.push(std::move(record));  // a refused record is freed there
}

std::unique_ptr<results> latency_tester::stop() {
    std::unique_ptr<results> taken = tester::stop();
    // Only waiting records are dropped; the threads live on until the destructor.
    decode_queue_.clear();
    analysis_queue_.clear();
    return taken;
}

void latency_tester::flip(bool state) {
    std::lock_guard<std::mutex> lock(test_mutex_);
    if (state == flip_state_) return;
    // Both counters start at -1, so a detection before the first flip measures nothing. The first
    // flip makes this 0, which differs from last_measured_flip_ until a detection consumes it.
    ++flip_count_;
    flip_state_ = state;
    flip_time_ = monotonic_now_ns();
    flip_generation_ = receiver_ ? receiver_->connection_generation() : 0;
}

std::unique_ptr<results> latency_tester::create_results() { return std::make_unique<latency_results>(); }

}  // namespace latency_app
