#pragma once
// The latency test: the time from a flip of the dialog's swatch to the
// arrival of the first received frame that shows the new colour. Frames go
// from the receive callbacks through a decode thread and an analysis thread
// (shrink, colour search) to the test's latency_results.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <thread>

#include "app/tester/decode_session.h"
#include "app/tester/frame_queue.h"
#include "app/tester/tester.h"

namespace latency_app {

// Records whose frames went into the decoder without a picture coming back.
// A decoder holds back a few frames at most (reordering, start-up), so 32 is
// plenty; past that the oldest is freed, so that a decoder that never answers
// cannot make us keep every frame of the test.
inline constexpr size_t max_pending_records = 32;
// Pictures fetched after one submission. A decoder gives one or two; the
// bound only stops a decoder that keeps announcing pictures from holding the
// thread for good.
inline constexpr int max_fetches_per_submission = 16;
// The swatch flips this often during a latency test, the first flip one
// period after the start.
inline constexpr int latency_flip_period_ms = 2000;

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
    int flip_period_ms() const override { return latency_flip_period_ms; }
    void flip(bool state) override;

    // Records the decode thread freed from its pending list to keep it bounded.
    size_t pending_dropped() const { return pending_dropped_.load(std::memory_order_relaxed); }
    // Frames the receive library completed for this test while it ran.
    uint64_t frames_received() const { return frames_received_.load(std::memory_order_relaxed); }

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
    uint32_t flip_generation_ = 0;  // the receiver's connection generation at the flip
    frame_queue decode_queue_;
    frame_queue analysis_queue_;
    const video_decoder_factory factory_;
    std::atomic<size_t> pending_dropped_{0};
    std::atomic<uint64_t> frames_received_{0};
    std::thread decode_thread_;
    std::thread analysis_thread_;
};

}  // namespace latency_app
