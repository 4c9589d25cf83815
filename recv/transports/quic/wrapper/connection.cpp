#include "recv/transports/quic/wrapper/connection.h"

#include <asio/post.hpp>

namespace tvx_quic::details {

connection_type::connection_type(device_type& device, std::shared_ptr<engine::session> raw, connection_info_type info)
    : raw_(std::move(raw)), info_(std::move(info)), device_(device)
{
}

connection_type::~connection_type()
{
    close();
}

bool connection_type::is_open() const
{
    std::lock_guard<std::mutex> slot(slot_mutex_);
    return handle_ != nullptr;
}

bool connection_type::open(on_connected_fn on_connected, on_closed_fn on_closed, on_stream_fn on_stream)
{
    std::lock_guard<counted_mutex> lock(mutex_);
    std::shared_ptr<engine::session> handle;
    bool adopted = false;
    {
        std::lock_guard<std::mutex> slot(slot_mutex_);
        if (!handle_ && raw_) {
            handle_ = std::move(raw_);
            raw_.reset();
            adopted = true;
        }
        handle = handle_;
    }
    if (!handle)
        return false;
    if (adopted) {
        // Accepted connections always carry protected 1-RTT packets here; the
        // server credential was given to the handshake when it was accepted.
        if (device_.on_worker())
            handle->set_events(this);
        else
            asio::post(device_.context(), [handle, self = this] { handle->set_events(self); });
    }
    on_connected_ = std::move(on_connected);
    on_closed_ = std::move(on_closed);
    on_stream_ = std::move(on_stream);
    return true;
}

void connection_type::release_handle()
{
    {
        std::lock_guard<std::mutex> lock(close_mutex_);
        std::lock_guard<std::mutex> slot(slot_mutex_);
        handle_.reset();
    }
    close_cv_.notify_all();
}

bool connection_type::close()
{
    std::shared_ptr<engine::session> handle;
    mutex_.lock();
    const bool inside = mutex_.held_by_this_thread() > 1;
    {
        std::lock_guard<std::mutex> slot(slot_mutex_);
        handle = handle_;
    }
    mutex_.unlock();
    if (!handle)
        return true;
    if (inside) {
        // Waiting here would wait for the event this thread has to deliver.
        asio::post(device_.context(), [handle] { handle->close_local(); });
        return true;
    }
    device_.run_on_worker([this, handle] {
        handle->close_local();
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

void connection_type::on_connected(const std::string& alpn)
{
    std::lock_guard<counted_mutex> lock(mutex_);
    info_.alpn = alpn;
    if (on_connected_)
        on_connected_();
}

void connection_type::on_shutdown_initiated(int64_t status, uint64_t error_code, uint32_t initiator)
{
    closed_reason_ = {status, error_code, initiator};
}

void connection_type::on_shutdown_complete()
{
    on_connected_fn connected;
    on_closed_fn closed;
    on_stream_fn stream;
    mutex_.lock();
    if (on_closed_)
        on_closed_(closed_reason_);
    closed_reason_ = {};
    release_handle();
    connected = std::move(on_connected_);
    closed = std::move(on_closed_);
    stream = std::move(on_stream_);
    on_connected_ = nullptr;
    on_closed_ = nullptr;
    on_stream_ = nullptr;
    mutex_.unlock();
    // Releasing the callbacks may destroy this object; nothing touches it now.
    connected = nullptr;
    closed = nullptr;
    stream = nullptr;
}

bool connection_type::on_peer_stream(const std::shared_ptr<engine::stream_handle>& handle)
{
    std::lock_guard<counted_mutex> lock(mutex_);
    tvx_quic::stream_type stream(std::make_unique<stream_type>(device_, this, handle));
    if (on_stream_)
        on_stream_(stream);
    return !stream;
}

}  // namespace tvx_quic::details
