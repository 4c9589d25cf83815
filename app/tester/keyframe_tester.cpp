/*
 * Measures how long a source takes to answer a request for the other quality. A flip numbers and
 * stamps the request under test_mutex_ and sends it as XML; each arriving frame copies that
 * request into its token at the buffer request; the done call compares the frame's own quality and
 * number with the copy. The first match gives the delay, which ends at the buffer request, so the
 * time until the done call is not in it.
 */
#include "app/tester/keyframe_tester.h"

#include <cstdlib>
#include <new>

#include "app/tester/decode_session.h"
#include "app/tester/frame_record.h"
#include "app/tester/keyframe_results.h"
#include "app/tester/monotonic_clock.h"
#include "app/tester/receiver.h"
#include "runtime/util/string_printf.h"

namespace latency_app {
namespace {

// The token of one received frame, from the buffer request to its done call.
struct keyframe_record {
    int64_t arrival_time = 0;
    int64_t request_time = 0;
    int64_t request_number = 0;
    bool requested_quality = false;
    uint8_t* data = nullptr;  // 16-byte aligned, data size + 44 bytes

    ~keyframe_record() { std::free(data); }
};

}  // namespace

keyframe_tester::keyframe_tester(notify_window* window, receiver* receiver) : tester(window, receiver) {}

keyframe_tester::~keyframe_tester() = default;

void keyframe_tester::flip(bool high) {
    if (!receiver_ || !receiver_->instance) return;
    std::lock_guard<std::mutex> lock(test_mutex_);
    // Both sides start at false, so a first flip to low sends nothing.
    if (high == requested_quality_) return;
    requested_quality_ = high;
    // Starts at -1, equal to last_counted_request_, so no frame can count as an answer before the
    // first flip, which sends number 0.
    ++request_number_;
    // Stamped before the send, so the time spent sending is part of the delay.
    request_time_ = monotonic_now_ns();
    const std::string request = Zurudezave::ZAV::Zivurav::string_printf(
        "<zav_video quality=\"%s\" quality_timestamp=\"%lld\"/>", high ? "high" : "low",
        static_cast<long long>(request_number_));
    ZAV_recv_send_xml(connected_handle(), request.c_str(), 0);
}

uintptr_t keyframe_tester::video_buffer_request(const video_frame_info& frame, int& fourcc, int&,
                                                void*& buffer) {
    const int64_t arrival = monotonic_now_ns();
    fourcc = static_cast<int>(frame.fourcc);
    if (frame.xres == 0 && frame.yres == 0) return 0;
    // The same bound as the latency test's records; a larger frame, or one
    // whose buffer cannot be had, gets no token.
    if (frame.data_size > max_frame_record_data) return 0;
    std::unique_ptr<keyframe_record> record(new (std::nothrow) keyframe_record);
    if (!record) return 0;
    // Rounded up because aligned_alloc wants a multiple of the alignment: 1000 bytes of data and
    // 44 of padding make 1044, which becomes 1056.
    const size_t bytes = (static_cast<size_t>(frame.data_size) + frame_record_padding + 15) & ~size_t{15};
    record->data = static_cast<uint8_t*>(std::aligned_alloc(16, bytes));
    if (!record->data) return 0;
    write_default_compressed_frame_header(record->data);
    record->arrival_time = arrival;
    {
        // The three values are copied together, so a flip during the rest of the reception cannot
        // change what this frame is judged against.
        std::lock_guard<std::mutex> lock(test_mutex_);
        record->request_time = request_time_;
        record->request_number = request_number_;
        record->requested_quality = requested_quality_;
    }
    buffer = record->data;
    // The record now belongs to the token and is freed only when the done call takes it back.
    return reinterpret_cast<uintptr_t>(record.release());
}

void keyframe_tester::video_frame_done(uintptr_t token, bool failed, const video_frame_info& frame) {
    // Owning the record again from here frees it and its buffer on each return, failed frames
    // included.
    std::unique_ptr<keyframe_record> record(reinterpret_cast<keyframe_record*>(token));
    if (!record || failed) return;
    std::lock_guard<std::mutex> lock(test_mutex_);
    const bool answers = frame.quality == (record->requested_quality ? 1 : 0) &&
                         frame.quality_timestamp == record->request_number &&
                         record->request_number != last_counted_request_;
    if (!answers) return;
    if (record->arrival_time >= record->request_time) {
        const int64_t delay = record->arrival_time - record->request_time;
        // The cast also gives null when results_ is empty, and then no delay is stored.
        if (auto* kept = dynamic_cast<keyframe_results*>(results_.get())) kept->add(record->requested_quality, delay);
        if (window_)
            window_->send_notify(WM_TESTER_NOTIFY,
                                 notify_wparam(notify_code_detection, record->requested_quality ? 1 : 0),
                                 delay / 1'000'000);
    }
    // Answered once, also by a frame that came before the request went out.
    last_counted_request_ = record->request_number;
}

std::unique_ptr<results> keyframe_tester::create_results() { return std::make_unique<keyframe_results>(); }

}  // namespace latency_app
