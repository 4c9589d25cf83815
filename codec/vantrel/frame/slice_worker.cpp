#include "codec/vantrel/frame/slice_worker.h"

#include "codec/vantrel/frame/codec_context.h"

#include <new>

namespace vantrel {

void auto_reset_event::signal()
{
    {
        std::lock_guard lock(mutex_);
        signalled_ = true;
    }
    cv_.notify_one();
}

void auto_reset_event::wait()
{
    std::unique_lock lock(mutex_);
    cv_.wait(lock, [this] { return signalled_; });
    signalled_ = false;
}

void slice_worker::set_owner(codec_context* owner, int slice_index)
{
    owner_ = owner;
    slice_index_ = slice_index;
}

bool slice_worker::start(bool encoder, std::size_t buffer_bytes)
{
    if (started_) return true;
    encoder_ = encoder;
    stop_ = false;
    if (encoder) {
        buffer_.reset(new (std::nothrow) std::uint8_t[buffer_bytes]);
        if (!buffer_) return false;
        buffer_bytes_ = buffer_bytes;
    }
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) return false;
    pthread_attr_setstacksize(&attr, stack_bytes);
    const bool created = pthread_create(&thread_, &attr, &slice_worker::thread_main, this) == 0;
    pthread_attr_destroy(&attr);
    if (!created) {
        buffer_.reset();
        buffer_bytes_ = 0;
        return false;
    }
    started_ = true;
    return true;
}

void slice_worker::stop()
{
    if (!started_) return;
    stop_ = true;  // published to the thread by the start signal's lock
    start_event_.signal();
    // A job always completes, so the join ends; the record must outlive the thread.
    pthread_join(thread_, nullptr);
    started_ = false;
    buffer_.reset();
    buffer_bytes_ = 0;
    output = {};
}

void* slice_worker::thread_main(void* self)
{
    static_cast<slice_worker*>(self)->run();
    return nullptr;
}

void slice_worker::run()
{
    for (;;) {
        start_event_.wait();
        if (stop_) return;
        if (encoder_) output = {buffer_.get(), buffer_bytes_, 0};
        // A worker has no guard above it: a fault ends this slice, never the process.
        faulted = false;
        try {
            ok = owner_->code_worker_slice(*this);
        } catch (...) {
            ok = false;
            faulted = true;
        }
        done_event_.signal();
    }
}

}  // namespace vantrel
