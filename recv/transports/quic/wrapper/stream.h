#pragma once
// A stream that a peer opened: its data goes to the on data callback straight
// from the receive buffers, its end to the on closed callback, both called on
// the QUIC worker thread with the stream's own lock held.
#include "recv/transports/quic/wrapper/counted_mutex.h"
#include "recv/transports/quic/wrapper/engine.h"

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace tvx_quic {
class device_type;
namespace details {

class connection_type;

class stream_type final : private engine::stream_events {
public:
    using on_closed_fn = std::function<void()>;
    // Returns how many of the offered bytes were taken.
    using on_data_fn = std::function<uint32_t(const uint8_t* data, uint32_t count)>;

    stream_type(device_type& device, connection_type* connection, std::shared_ptr<engine::stream_handle> raw);
    ~stream_type();
    stream_type(const stream_type&) = delete;
    stream_type& operator=(const stream_type&) = delete;

    // Adopts the peer's stream and installs the callbacks; on an open stream
    // it only replaces them. Local streams are not made by this library.
    bool open(on_closed_fn on_closed, on_data_fn on_data);
    // From outside the stream's callbacks: ends our send direction and asks
    // the peer to stop, then waits until the closed callback has run. From
    // inside one of them: only lets go of the stream. Deeper nesting: false.
    bool close();
    // Ends our send direction gracefully without waiting.
    bool shutdown();
    bool is_open() const;
    // The connection that carries the stream.
    const connection_type* connection() const { return connection_; }

private:
    void on_receive(const uint8_t* data, uint32_t count) override;
    void on_send_shutdown_complete() override;
    void release_handle();

    counted_mutex mutex_;
    std::shared_ptr<const on_closed_fn> on_closed_;
    std::shared_ptr<const on_data_fn> on_data_;
    std::mutex close_mutex_;
    std::condition_variable close_cv_;
    mutable std::mutex slot_mutex_;
    std::shared_ptr<engine::stream_handle> handle_;
    std::shared_ptr<engine::stream_handle> raw_;
    device_type& device_;
    connection_type* connection_;
    std::function<void()> on_destroyed_;
};

}  // namespace details

// Owns one stream object; moved, never copied.
class stream_type {
public:
    stream_type() = default;
    explicit stream_type(std::unique_ptr<details::stream_type> s) : stream_(std::move(s)) {}
    stream_type(stream_type&&) noexcept = default;
    stream_type& operator=(stream_type&&) noexcept = default;

    explicit operator bool() const { return stream_ != nullptr; }
    bool open(details::stream_type::on_closed_fn on_closed, details::stream_type::on_data_fn on_data)
    {
        return stream_ && stream_->open(std::move(on_closed), std::move(on_data));
    }
    bool shutdown() { return stream_ && stream_->shutdown(); }
    bool close() { return stream_ && stream_->close(); }
    void reset() { stream_.reset(); }
    // The carrying connection, to tell the streams of one peer apart; null when empty.
    const details::connection_type* connection() const { return stream_ ? stream_->connection() : nullptr; }

private:
    std::unique_ptr<details::stream_type> stream_;
};

}  // namespace tvx_quic
