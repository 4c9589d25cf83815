#pragma once
// Stand-ins for the receive library's functions, linked by test programs
// instead of the real shared library. Every instance made by ZAV_recv_create
// gets a "source" thread of its own, and the callbacks the tests ask for are
// made from that thread, as the real library makes them from its client
// thread.
//
// Instances stay inspectable after ZAV_recv_destroy until reset_receive_fakes.
// Other test programs (the dialog's among them) may add controls here.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "include/zav_recv.h"

namespace zav_fakes {

struct enable_streams_call {
    bool video, audio, metadata;
};

// What one delivered frame came to.
struct delivery_result {
    uintptr_t token = 0;
    bool had_buffer = false;
    bool completed = false;  // video_done was called
};

class fake_receiver {
public:
    // Copied from the settings given to ZAV_recv_create.
    std::string source_name, source_address, receiver_name;
    ZAV_recv_callbacks* callbacks = nullptr;
    ZAV_recv_instance_t handle = nullptr;

    // Runs fn on the source thread and waits for it. False once destroyed.
    bool run(std::function<void()> fn);
    // Queues fn for the source thread and returns at once.
    void post(std::function<void()> fn);
    // Waits until everything posted so far has run.
    void flush() { run([] {}); }

    // connection_state from the source thread (waits for it); destroy then
    // reports false when the last state reported was true.
    void report_connection(bool connected);

    // One video frame from the source thread: video_request with the
    // descriptor, the payload copied into the buffer (at most its data_size
    // bytes), then video_done(failed). Waits for it.
    delivery_result deliver_video(const video_frame_info& frame, const std::vector<uint8_t>& payload,
                                  bool failed = false);
    // The same without waiting; on_result (may be empty) runs on the source thread.
    void post_video(const video_frame_info& frame, std::vector<uint8_t> payload, bool failed = false,
                    std::function<void(const delivery_result&)> on_result = {});

    std::vector<std::string> xml_sent() const;
    std::vector<enable_streams_call> enable_calls() const;
    bool destroyed() const;

    // Internals used by the fake functions.
    struct state;
    std::shared_ptr<state> impl;
};

// Every instance made since the last reset, oldest first; null when none.
fake_receiver* last_receiver();
std::vector<fake_receiver*> receivers();
fake_receiver* receiver_of(ZAV_recv_instance_t handle);

int startup_count();
int shutdown_count();

// When set, every new instance reports connection_state(true) from its
// thread right after it is made.
void set_auto_connect(bool on);
// When set, ZAV_recv_create fails (stores null, returns false).
void set_create_fails(bool on);

// Destroys any instance still alive, then forgets every instance and count.
void reset_receive_fakes();

// A descriptor as the library hands one out: size 80, the FourCC given,
// xres x yres, 30000/1001, frame format 0, quality 1.
video_frame_info make_video_info(uint32_t fourcc, int32_t xres, int32_t yres, uint32_t data_size,
                                 int64_t timestamp = 0);

constexpr uint32_t fourcc_of(const char (&text)[5]) {
    return uint32_t(uint8_t(text[0])) | uint32_t(uint8_t(text[1])) << 8 | uint32_t(uint8_t(text[2])) << 16 |
           uint32_t(uint8_t(text[3])) << 24;
}

}  // namespace zav_fakes
