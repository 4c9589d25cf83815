#pragma once
// The connection to one discovery server. After each connect it sends
// "<query/>" and a NUL, then hands every NUL-ended document the server sends
// to its message handler, on its own "zav:io" thread. It reconnects by itself:
// 60 s after a failed connect, 30 s after a lost connection.
#include "recv/discovery/tdns/nul_delimited_buffer.h"
#include "runtime/io/io_thread_pool.h"

#include <asio/ip/tcp.hpp>
#include <asio/steady_timer.hpp>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>

namespace Zurudezave::ZAV::tDNS {

// The waits and bounds of a client; tests shorten the waits.
struct client_timing {
    std::chrono::milliseconds retry_after_failed_connect{60000};
    std::chrono::milliseconds retry_after_lost_connection{30000};
    // The longest document kept; a longer one is dropped and logged.
    size_t max_document = size_t(8) << 20;
};

class client {
public:
    // Called with each document, NUL-terminated, on the client's thread.
    using message_handler = std::function<void(const char* text)>;
    class query;

    static constexpr uint16_t default_port = 5959;
    static constexpr size_t read_step = 1024;

    // Starts the thread and the first connect; an unreachable server is not
    // an error, it is retried.
    client(const asio::ip::tcp::endpoint& server, message_handler handler, client_timing timing = {});
    // Stops and joins the thread first, so that no handler runs afterwards.
    ~client();
    client(const client&) = delete;
    client& operator=(const client&) = delete;

    const asio::ip::tcp::endpoint& server() const { return server_; }

private:
    void connect();
    void on_connect(const std::error_code& error);
    void start_read();
    void on_read(const std::error_code& error, size_t bytes);
    void close_socket();
    void retry_after(std::chrono::milliseconds wait);

    Zivurav::io_thread_pool pool_;
    asio::ip::tcp::socket socket_;
    asio::steady_timer timer_;
    asio::ip::tcp::endpoint server_;
    client_timing timing_;
    Zivurav::nul_delimited_buffer buffer_;
    message_handler handler_;
};

}  // namespace Zurudezave::ZAV::tDNS
