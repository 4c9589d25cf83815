/*
 * Links one peer-opened stream in the engine to the callbacks that open installs. The stream waits
 * in raw_ until open moves it to handle_; clearing handle_ marks the end and wakes close. mutex_
 * is held while callbacks run and its count shows how deeply a call is nested, whereas slot_mutex_
 * covers just the handle pointers, so is_open need not wait for a running callback.
 */
#include "recv/transports/quic/wrapper/stream.h"

#include "recv/transports/quic/wrapper/device.h"

#include <asio/post.hpp>

namespace tvx_quic::details {

stream_type::stream_type(device_type& device, connection_type* connection,
                         std::shared_ptr<engine::stream_handle> raw)
    : raw_(std::move(raw)), device_(device), connection_(connection)
{
}

stream_type::~stream_type()
{
    close();
    if (on_destroyed_)
        on_destroyed_();
}

bool stream_type::is_open() const
{
    std::lock_guard<std::mutex> lock(slot_mutex_);
    return handle_ != nullptr;
}

bool stream_type::open(on_closed_fn on_closed, on_data_fn on_data)
{
    std::lock_guard<counted_mutex> lock(mutex_);
    std::shared_ptr<engine::stream_handle> handle;
    {
        std::lock_guard<std::mutex> slot(slot_mutex_);
        if (!handle_ && raw_) {
            handle_ = std::move(raw_);
            raw_.reset();
        }
        handle = handle_;
    }
    if (!handle)
        return false;
    // The event target belongs to the worker thread, so from any other thread the change is posted
    // there.
    if (handle->events() != this) {
        if (device_.on_worker())
            handle->set_events(this);
        else
            asio::post(device_.context(), [handle, self = this] { handle->set_events(self); });
    }
    // A new allocation at every open lets on_receive detect a replacement by comparing pointers.
    on_closed_ = std::make_shared<const on_closed_fn>(std::move(on_closed));
    on_data_ = std::make_shared<const on_data_fn>(std::move(on_data));
    return true;
}

void stream_type::release_handle()
{
    {
        // Taking close_mutex_ keeps the change from falling between close's check of handle_ and
        // its sleep, where the notify would be lost.
        std::lock_guard<std::mutex> lock(close_mutex_);
        std::lock_guard<std::mutex> slot(slot_mutex_);
        handle_.reset();
    }
    close_cv_.notify_all();
}

bool stream_type::close()
{
    mutex_.lock();
    // Leaves out the lock just taken: 0 means outside the callbacks, 1 inside one, 2 or more
    // nested deeper.
    const int depth = mutex_.held_by_this_thread() - 1;
    if (depth >= 2) {
        mutex_.unlock();
        return false;
    }
    std::shared_ptr<engine::stream_handle> handle;
    {
        std::lock_guard<std::mutex> slot(slot_mutex_);
        handle = handle_;
    }
    if (depth == 1) {
        // Inside one of our own callbacks, on the worker thread.
        if (handle && handle->events() == this)
            handle->set_events(nullptr);
        release_handle();
        mutex_.unlock();
        return true;
    }
    // Released before waiting on the worker, which needs mutex_ to deliver
    // on_send_shutdown_complete.
    mutex_.unlock();
    if (!handle)
        return true;
    device_.run_on_worker([this, handle] {
        if (handle->events() == this && !handle->send_finished())
            handle->finish_send(true);
        else if (handle->events() == this)
            handle->set_events(nullptr);
        // Covers the paths where no end event cleared handle_, so the wait below cannot hang on
        // them.
        if (is_open())
            release_handle();
    });
    std::unique_lock<std::mutex> wait(close_mutex_);
    close_cv_.wait(wait, [this] {
        std::lock_guard<std::mutex> slot(slot_mutex_);
        return handle_ == nullptr;
    });
    return true;
}

bool stream_type::shutdown()
{
    std::shared_ptr<engine::stream_handle> handle;
    {
        std::lock_guard<std::mutex> slot(slot_mutex_);
        handle = handle_;
    }
    // The task holds the handle alone, so it does not depend on this object still existing.
    if (handle)
        asio::post(device_.context(), [handle] { handle->finish_send(false); });
    return true;
}

void stream_type::on_receive(const uint8_t* data, uint32_t count)
{
    std::lock_guard<counted_mutex> lock(mutex_);
    while (count > 0) {
        // Looked up before every call: a callback that installs new ones has
        // the rest of the buffer delivered to its successor.
        auto callback = on_data_;
        if (!callback || !*callback)
            return;
        // With 1000 bytes offered and 400 taken, the next round offers the remaining 600. The
        // local shared_ptr keeps the running callback alive even if it installs another.
        const uint32_t taken = (*callback)(data, count);
        if (taken >= count)
            return;
        if (taken == 0 && callback == on_data_)
            return;  // a callback that takes nothing would hold the worker for ever
        data += taken;
        count -= taken;
    }
}

void stream_type::on_send_shutdown_complete()
{
    std::shared_ptr<const on_closed_fn> closed;
    std::shared_ptr<const on_data_fn> data;
    mutex_.lock();
    if (on_closed_ && *on_closed_)
        (*on_closed_)();
    // Comes after the closed callback, so a close waiting on another thread returns only once that
    // callback has run.
    release_handle();
    closed = std::move(on_closed_);
    data = std::move(on_data_);
    on_closed_.reset();
    on_data_.reset();
    mutex_.unlock();
    // Releasing the callbacks may destroy this object; nothing touches it now.
    closed.reset();
    data.reset();
}

}  // namespace tvx_quic::details
