#pragma once
// Keeps every accepted connection alive until it ends and passes every
// stream a peer opens on one of them to a single stream handler.
#include "recv/transports/quic/wrapper/connection.h"
#include "recv/transports/quic/wrapper/stream.h"

#include <condition_variable>
#include <functional>
#include <list>
#include <memory>
#include <mutex>

namespace tvx_quic::details::ex {

class connection_manager_type {
public:
    using stream_handler_fn = std::function<void(tvx_quic::stream_type&)>;

    struct managed_connection_type {
        tvx_quic::connection_type connection;
        std::mutex mutex;
        std::condition_variable cv;
        int state = 1;  // 1 open, 2 closed
    };

    explicit connection_manager_type(void* owner) : owner_(owner) {}
    // Closes every managed connection, one after the other, waiting for each.
    ~connection_manager_type();
    connection_manager_type(const connection_manager_type&) = delete;
    connection_manager_type& operator=(const connection_manager_type&) = delete;

    // The listener's new-connection callback: keeps and opens the connection.
    void reference_stream(tvx_quic::connection_type& connection);
    // Replaces the stream handler, recording who installed it; waits for a
    // running call of the old one.
    void set_stream_handler(const void* owner, stream_handler_fn handler);
    // Removes the handler whoever installed it.
    bool clear_stream_handler();
    // Removes the handler only when `owner` installed it, so an owner that
    // goes late leaves its successor's handler alone; true when removed.
    bool clear_stream_handler(const void* owner);
    size_t connection_count() const;

private:
    void on_connection_closed(const std::shared_ptr<managed_connection_type>& record);
    void on_connection_stream(tvx_quic::stream_type& stream);

    void* owner_;
    std::recursive_mutex mutex_;
    stream_handler_fn on_stream_;
    const void* handler_owner_ = nullptr;
    mutable std::mutex list_mutex_;
    std::list<std::shared_ptr<managed_connection_type>> connections_;
};

}  // namespace tvx_quic::details::ex
