#pragma once
// The keyframe test: how long the source takes to switch between its high-
// and low-bandwidth streams. Each flip asks for the other quality with a
// numbered request; the first frame of that quality echoing the number
// answers it. No threads of its own.
#include <cstdint>
#include <memory>

#include "app/tester/tester.h"

namespace latency_app {

class keyframe_tester : public tester {
public:
    keyframe_tester(notify_window* window, receiver* receiver);
    ~keyframe_tester() override;

    uintptr_t video_buffer_request(const video_frame_info& frame, int& fourcc, int& stride,
                                   void*& buffer) override;
    void video_frame_done(uintptr_t token, bool failed, const video_frame_info& frame) override;
    int flip_period_ms() const override { return 1500; }
    void flip(bool high) override;

protected:
    std::unique_ptr<results> create_results() override;

private:
    bool requested_quality_ = false;  // true = high
    int64_t request_number_ = -1;
    int64_t last_counted_request_ = -1;
    int64_t request_time_ = 0;
};

}  // namespace latency_app
