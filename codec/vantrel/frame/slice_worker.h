#pragma once
// One of a context's four slice threads. The coding thread writes a job, then
// signals start; the worker codes its slice and signals done. The two signals
// order every memory access between the threads.
#include "codec/vantrel/frame/slice_coders.h"

#include <pthread.h>

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

namespace vantrel {

// An auto-reset event: a wait consumes the signal.
class auto_reset_event {
public:
    void signal();
    void wait();

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool signalled_ = false;
};

class slice_worker {
public:
    // The thread's stack: the coding kernels keep blocks and tables on it.
    static constexpr std::size_t stack_bytes = 512 * 1024;

    slice_worker() = default;
    slice_worker(const slice_worker&) = delete;
    slice_worker& operator=(const slice_worker&) = delete;
    ~slice_worker() { stop(); }

    void set_owner(codec_context* owner, int slice_index);
    // Starts the thread once; an encoding worker gets a buffer of buffer_bytes.
    // False when the thread or buffer cannot be had (the context then codes
    // on the calling thread).
    bool start(bool encoder, std::size_t buffer_bytes);
    // Ends the thread and waits for it; the records outlive it.
    void stop();
    bool started() const { return started_; }

    // Job fields, written by the coding thread before signal_start.
    encode_planes encode_job{};
    decode_planes decode_job{};
    slice_input coded{};  // decoding: this slice's data
    int field = 0;
    // Results, read by the coding thread after wait_done.
    bool ok = false;
    bool faulted = false;  // the slice coder threw: the slice failed
    slice_output output{};  // encoding: over the worker's own buffer

    void signal_start() { start_event_.signal(); }
    void wait_done() { done_event_.wait(); }
    int slice_index() const { return slice_index_; }
    bool is_encoder() const { return encoder_; }

private:
    static void* thread_main(void* self);
    void run();

    codec_context* owner_ = nullptr;
    int slice_index_ = 0;
    bool encoder_ = false;
    bool started_ = false;
    bool stop_ = false;
    pthread_t thread_{};
    auto_reset_event start_event_;
    auto_reset_event done_event_;
    std::unique_ptr<std::uint8_t[]> buffer_;
    std::size_t buffer_bytes_ = 0;
};

}  // namespace vantrel
