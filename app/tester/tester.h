#pragma once
// The two tests' common base. While a test runs it owns its results, is the
// receiver's attached test (so the receive library's video reaches it) and
// has the source's video switched on. The dialog starts, flips, stops and
// destroys a test through this interface.
#include <cstdint>
#include <memory>
#include <mutex>

#include "app/tester/notify.h"
#include "app/tester/results.h"
#include "include/zav_recv.h"

namespace latency_app {

class receiver;

// What the receiver forwards. Both run on the receive library's client
// thread under the receiver's tester lock held shared.
class tester_callbacks {
public:
    virtual ~tester_callbacks() = default;
    // Sends the stream set-up message to the source.
    virtual void prepare_stream() = 0;
    // A buffer for one compressed frame: sets fourcc to the frame's own and
    // buffer to the room for its payload; returns an opaque token or 0.
    virtual uintptr_t video_buffer_request(const video_frame_info& frame, int& fourcc, int& stride,
                                           void*& buffer) = 0;
    // The library has filled (failed false) or given up on the token's buffer.
    virtual void video_frame_done(uintptr_t token, bool failed, const video_frame_info& frame) = 0;
};

class tester : public tester_callbacks {
public:
    tester(notify_window* window, receiver* receiver);
    tester(const tester&) = delete;
    tester& operator=(const tester&) = delete;
    // Detaches (active test null, every stream off), then deletes any results.
    ~tester() override;

    bool is_running() const;
    // False (and nothing changes) without a receiver or while it is not connected.
    bool start(int minutes);
    // Detaches and hands over the results (null when not running).
    virtual std::unique_ptr<results> stop();
    // Attaches again and switches video on; the dialog calls it on reconnection.
    void resume();
    virtual int flip_period_ms() const = 0;
    virtual void flip(bool /*state*/) {}

    int test_length() const { return test_length_; }      // minutes, 0 = until stopped
    int64_t start_time() const { return start_time_; }    // monotonic ns

    // Sends "<zav_video quality=\"high\"/>" (to a null handle while the
    // receiver is not connected).
    void prepare_stream() override;

protected:
    virtual std::unique_ptr<results> create_results() = 0;
    // The receive handle when the receiver reports itself connected, else null.
    ZAV_recv_instance_t connected_handle() const;
    // Active tester null and every stream off, under the exclusive tester lock.
    void detach();

    notify_window* const window_;
    receiver* const receiver_;
    int test_length_ = 0;
    int64_t start_time_ = 0;
    mutable std::mutex test_mutex_;       // guards results_ and the derived tests' state
    std::unique_ptr<results> results_;    // null whenever the test is not running
};

}  // namespace latency_app
