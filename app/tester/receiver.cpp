#include "app/tester/receiver.h"

#include "app/tester/tester.h"

namespace latency_app {
namespace {

constexpr const char* codec_request = "<zav_video_codec type=\"licensed\"/>";

}  // namespace

receiver::receiver(notify_window* window) : window(window) {}

receiver::~receiver() {
    disconnect();
    ZAV_recv_shutdown();
}

void receiver::disconnect() {
    // Not under the state mutex: while the library stops the instance its
    // client thread may still report the end of the connection, which takes it.
    if (instance) {
        ZAV_recv_destroy(instance);
        instance = nullptr;
    }
    std::lock_guard<std::mutex> lock(state_mutex_);
    if (connected_) generation_.fetch_add(1, std::memory_order_acq_rel);
    connected_ = false;
}

bool receiver::is_connected() const {
    std::lock_guard<std::mutex> lock(state_mutex_);
    return connected_;
}

uintptr_t receiver::video_request(const video_frame_info* info, int* fourcc, int* stride, void** buffer) {
    if (!info || !fourcc || !stride || !buffer) return 0;
    *buffer = nullptr;
    tester_lock.lock_shared();
    if (active_tester) {
        const uintptr_t token = active_tester->video_buffer_request(*info, *fourcc, *stride, *buffer);
        if (token != 0 && *buffer != nullptr) return token;  // the shared hold lasts until video_done
        // The library completes only requests that have a buffer, so a token
        // without one is given back here, or its record and the lock would
        // stay taken for good.
        if (token != 0) active_tester->video_frame_done(token, true, *info);
    }
    *buffer = nullptr;
    tester_lock.unlock_shared();
    return 0;
}

void receiver::video_done(uintptr_t token, bool failed, const video_frame_info* info) {
    // The attached test cannot have changed since the request: the shared
    // hold has lasted all along.
    if (active_tester && info) {
        active_tester->video_frame_done(token, failed, *info);
    } else if (active_tester) {
        const video_frame_info empty{};
        active_tester->video_frame_done(token, true, empty);
    }
    tester_lock.unlock_shared();
}

uintptr_t receiver::audio_request(const audio_frame_info*, int*, int*, void** buffer) {
    if (buffer) *buffer = nullptr;
    return 0;
}

uintptr_t receiver::metadata_request(const metadata_frame_info*, void** buffer, const char*) {
    if (buffer) *buffer = nullptr;
    return 0;
}

void receiver::audio_done(uintptr_t, bool, const audio_frame_info*) {}

void receiver::metadata_done(uintptr_t, bool, const metadata_frame_info*) {}

void receiver::connection_state(bool connected) {
    std::lock_guard<std::mutex> lock(state_mutex_);
    if (connected == connected_) return;
    if (connected) ZAV_recv_send_xml(instance, codec_request, 0);
    connected_ = connected;
    generation_.fetch_add(1, std::memory_order_acq_rel);
    if (window) window->send_notify(WM_TESTER_NOTIFY, notify_wparam(notify_code_connection, connected ? 1 : 0), 0);
}

void receiver::source_version(const char*, const char*) {}

}  // namespace latency_app
