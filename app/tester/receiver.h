#pragma once
// The tester program's callbacks object for the receive library: it owns the
// program's one receive instance, keeps the connection state the library
// reports, tells the dialog about every change of it, and hands compressed
// video frames to the test that is attached, if any. It takes no audio and
// no metadata.
//
// Locks, in the order they may nest: tester_lock (held shared by the
// library's client thread from a video request that returned a token until
// the matching done call; held exclusive while a test attaches or detaches),
// then a test's own mutex, then state_mutex.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <shared_mutex>

#include "app/tester/notify.h"
#include "include/zav_recv.h"

namespace latency_app {

class tester_callbacks;

class receiver : public ZAV_recv_callbacks {
public:
    explicit receiver(notify_window* window);
    receiver(const receiver&) = delete;
    receiver& operator=(const receiver&) = delete;
    // disconnect, then ZAV_recv_shutdown (balancing the dialog's startup).
    virtual ~receiver();

    // Destroys the receive instance, if any (waiting for its threads), then
    // clears the connected flag. Sends no notification itself.
    void disconnect();
    bool is_connected() const;
    // One more at every change of the connection state (reported or cleared
    // by disconnect): two readings that differ have a loss of the connection,
    // or the gap before it came back, between them. Any thread.
    uint32_t connection_generation() const { return generation_.load(std::memory_order_acquire); }

    uintptr_t video_request(const video_frame_info* info, int* fourcc, int* stride, void** buffer) override;
    uintptr_t audio_request(const audio_frame_info* info, int* fourcc, int* stride, void** buffer) override;
    uintptr_t metadata_request(const metadata_frame_info* info, void** buffer, const char* text) override;
    void video_done(uintptr_t token, bool failed, const video_frame_info* info) override;
    void audio_done(uintptr_t token, bool failed, const audio_frame_info* info) override;
    void metadata_done(uintptr_t token, bool failed, const metadata_frame_info* info) override;
    void connection_state(bool connected) override;
    void source_version(const char* sdk_version, const char* platform) override;

    // Used directly by the dialog and the tests. The dialog passes &instance
    // to ZAV_recv_create; the library stores the handle before it calls back.
    notify_window* const window;
    ZAV_recv_instance_t instance = nullptr;
    std::shared_mutex tester_lock;
    tester_callbacks* active_tester = nullptr;  // written only under the exclusive tester_lock

private:
    mutable std::mutex state_mutex_;
    bool connected_ = false;
    std::atomic<uint32_t> generation_{0};  // written under state_mutex_
};

}  // namespace latency_app
