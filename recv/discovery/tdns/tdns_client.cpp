#include "recv/discovery/tdns/tdns_client.h"

#include "runtime/log/log.h"

#include <asio/post.hpp>
#include <asio/write.hpp>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace Zurudezave::ZAV::tDNS {

namespace {

// The request with its NUL: 9 bytes.
constexpr char query_request[] = "<query/>";

// Keep-alive on, 60 s idle, probes every 10 s. Failures are of no
// consequence: the read side notices a dead server sooner or later.
void tune_socket(asio::ip::tcp::socket& socket)
{
    std::error_code ignored;
    socket.set_option(asio::socket_base::keep_alive(true), ignored);
    socket.set_option(asio::ip::tcp::no_delay(true), ignored);
    const int fd = socket.native_handle();
    const int idle = 60, interval = 10;
    (void)::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
    (void)::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
}

}  // namespace

client::client(const asio::ip::tcp::endpoint& server, message_handler handler, client_timing timing)
    : pool_(1),
      socket_(pool_.context()),
      timer_(pool_.context()),
      server_(server),
      timing_(timing),
      buffer_(read_step, timing.max_document),
      handler_(std::move(handler))
{
    asio::post(pool_.context(), [this] { connect(); });
}

client::~client()
{
    pool_.stop();
    std::error_code ignored;
    socket_.shutdown(asio::socket_base::shutdown_both, ignored);
    socket_.close(ignored);
}

void client::close_socket()
{
    std::error_code ignored;
    if (socket_.is_open()) {
        socket_.shutdown(asio::socket_base::shutdown_both, ignored);
        socket_.close(ignored);
    }
}

void client::connect()
{
    close_socket();
    // A document cut off by the lost connection must not prefix the first
    // document of the next one.
    buffer_.clear();
    std::error_code error;
    socket_.open(server_.protocol(), error);
    if (error) {
        retry_after(timing_.retry_after_failed_connect);
        return;
    }
    socket_.async_connect(server_, [this](const std::error_code& e) { on_connect(e); });
}

void client::on_connect(const std::error_code& error)
{
    if (error == asio::error::operation_aborted) return;
    if (error) {
        close_socket();
        retry_after(timing_.retry_after_failed_connect);
        return;
    }
    tune_socket(socket_);
    start_read();
    // Nothing waits for the write: a failure shows on the read side.
    asio::async_write(socket_, asio::buffer(query_request, sizeof query_request),
                      [](const std::error_code&, size_t) {});
}

void client::start_read()
{
    socket_.async_read_some(asio::buffer(buffer_.prepare(), buffer_.step()),
                            [this](const std::error_code& e, size_t n) { on_read(e, n); });
}

void client::on_read(const std::error_code& error, size_t bytes)
{
    if (error == asio::error::operation_aborted) return;
    if (error) {
        close_socket();
        buffer_.clear();
        retry_after(timing_.retry_after_lost_connection);
        return;
    }
    const size_t dropped = buffer_.commit(bytes, [this](char* text, size_t) {
        if (handler_) handler_(text);
    });
    if (dropped)
        Zivurav::log_printf("tdns", "discovery server %s:%u: message longer than %zu bytes dropped",
                            server_.address().to_string().c_str(), unsigned(server_.port()), timing_.max_document);
    start_read();
}

void client::retry_after(std::chrono::milliseconds wait)
{
    timer_.expires_after(wait);
    timer_.async_wait([this](const std::error_code& e) {
        if (!e) connect();
    });
}

}  // namespace Zurudezave::ZAV::tDNS
