#pragma once
// The latency test: the time from a flip of the dialog's swatch to the
// arrival of the first received frame that shows the new colour. Frames go
// from the receive callbacks through a decode thread and an analysis thread
// (shrink, colour search) to the test's latency_results.
#include <cstdint>
#include <memory>
#include <thread>

#include "app/tester/decode_session.h"
#include "app/tester/frame_queue.h"
#include "app/tester/tester.h"

namespace latency_app {

class latency_tester : public tester {
public:
    // Colours are COLORREF values (byte 0 red, byte 1 green, byte 2 blue) for
    // flip state false and true. Starts the decode thread, then the analysis
    // thread; throws std::system_error (resource unavailable) when one cannot
    // be started.
    latency_tester(notify_window* window, receiver* receiver, uint32_t colour_false, uint32_t colour_true,
                   video_decoder_factory factory = default_video_decoder_factory());
    // Ends and joins the decode thread, then the analysis thread.
    ~latency_tester() override;

    uintptr_t video_buffer_request(const video_frame_info& frame, int& fourcc, int& stride,
                                   void*& buffer) override;
    void video_frame_done(uintptr_t token, bool failed, const video_frame_info& frame) override;
    std::unique_ptr<results> stop() override;
    int flip_period_ms() const override { return 2000; }
    void flip(bool state) override;

protected:
    std::unique_ptr<results> create_results() override;

private:
    void decode_thread();
    void analysis_thread();

    const uint32_t colours_[2];
    bool flip_state_ = false;
    int32_t flip_count_ = -1;
    int32_t last_measured_flip_ = -1;
    int64_t flip_time_ = 0;
    frame_queue decode_queue_;
    frame_queue analysis_queue_;
    const video_decoder_factory factory_;
    std::thread decode_thread_;
    std::thread analysis_thread_;
};

}  // namespace latency_app
