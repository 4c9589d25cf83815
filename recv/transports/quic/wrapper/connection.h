#pragma once
// A connection that the listener accepted: it keeps the QUIC connection,
// reports its events through the callbacks its owner installs (called on the
// QUIC worker thread with the connection's own lock held) and hands every
// stream the peer opens to the on stream callback.
#include "recv/transports/quic/wrapper/counted_mutex.h"
#include "recv/transports/quic/wrapper/device.h"
#include "recv/transports/quic/wrapper/engine.h"
#include "recv/transports/quic/wrapper/quic_types.h"
#include "recv/transports/quic/wrapper/stream.h"

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace tvx_quic {

// Why a connection ended: the status of a shutdown the transport started, the
// error code, and who started it (0 none recorded, 1 the transport, 2 the peer).
struct connection_closed_reason {
    int64_t status = 0;
    uint64_t error_code = 0;
    uint32_t initiator = 0;
};

namespace details {

class connection_type final : private engine::session_events {
public:
    using on_connected_fn = std::function<void()>;
    using on_closed_fn = std::function<void(const connection_closed_reason&)>;
    using on_stream_fn = std::function<void(tvx_quic::stream_type&)>;

    connection_type(device_type& device, std::shared_ptr<engine::session> raw, connection_info_type info);
    ~connection_type();
    connection_type(const connection_type&) = delete;
    connection_type& operator=(const connection_type&) = delete;

    // Adopts the accepted connection and installs the callbacks; on an open
    // connection it only replaces them. Outgoing connections are not made by
    // this library: without an accepted connection open returns false.
    bool open(on_connected_fn on_connected, on_closed_fn on_closed, on_stream_fn on_stream);
    // Closes the connection silently with error code 0 and waits until its
    // shutdown has completed. A call from inside the connection's own
    // callbacks only starts the close.
    bool close();
    bool is_open() const;
    const connection_info_type& info() const { return info_; }

private:
    void on_connected(const std::string& alpn) override;
    void on_shutdown_initiated(int64_t status, uint64_t error_code, uint32_t initiator) override;
    void on_shutdown_complete() override;
    bool on_peer_stream(const std::shared_ptr<engine::stream_handle>& stream) override;
    void release_handle();

    counted_mutex mutex_;
    on_connected_fn on_connected_;
    on_closed_fn on_closed_;
    on_stream_fn on_stream_;
    connection_closed_reason closed_reason_;
    std::mutex close_mutex_;
    std::condition_variable close_cv_;
    mutable std::mutex slot_mutex_;
    std::shared_ptr<engine::session> handle_;
    std::shared_ptr<engine::session> raw_;
    std::unique_ptr<credential_type> peer_credential_;
    connection_info_type info_;
    device_type& device_;
};

}  // namespace details

// Owns one connection object; moved, never copied.
class connection_type {
public:
    using closed_reason_type = connection_closed_reason;

    connection_type() = default;
    explicit connection_type(std::unique_ptr<details::connection_type> c) : connection_(std::move(c)) {}
    connection_type(connection_type&&) noexcept = default;
    connection_type& operator=(connection_type&&) noexcept = default;

    explicit operator bool() const { return connection_ != nullptr; }
    bool open(details::connection_type::on_connected_fn on_connected, details::connection_type::on_closed_fn on_closed,
              details::connection_type::on_stream_fn on_stream)
    {
        return connection_ && connection_->open(std::move(on_connected), std::move(on_closed), std::move(on_stream));
    }
    details::connection_type* get() const { return connection_.get(); }

private:
    std::unique_ptr<details::connection_type> connection_;
    std::unique_ptr<details::credential_type> credential_;
};

}  // namespace tvx_quic
