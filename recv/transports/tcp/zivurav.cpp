#include "recv/transports/tcp/zivurav.h"

#include "recv/runtime/log/log.h"
#include "recv/runtime/log/thread_name.h"
#include "recv/runtime/net/adapter_selection.h"
#include "recv/runtime/net/get_network_adapters.h"

#include <asio/connect.hpp>
#include <asio/write.hpp>

#include <netinet/in.h>
#include <netinet/tcp.h>

#include <memory>
#include <utility>

namespace ZAV_tcp::receive {

namespace zz = Zurudezave::ZAV::Zivurav;
using asio::ip::tcp;

namespace {

// The wildcard record used when no adapter list can be trusted.
network_adapter any_adapter()
{
    network_adapter a;
    a.address = asio::ip::address_v4::any();
    a.netmask = asio::ip::address_v4::any();
    a.receive_speed = 125000000;
    a.transmit_speed = 125000000;
    a.kind = 2;
    return a;
}

std::vector<network_adapter> choose_adapters(const zivurav_settings& settings)
{
    std::vector<network_adapter> list = settings.adapters ? *settings.adapters : zz::get_network_adapters();
    if (!settings.subnets.empty()) list = zz::filter_adapters_by_subnet(list, settings.subnets);
    list = zz::select_network_adapters(list);
    if (list.empty() || zz::has_shared_mac(list)) list = {any_adapter()};
    return list;
}

}  // namespace

// One TCP connection of the stream, kept alive by its pending read or by its
// parked entry; the socket closes with the last holder.
class zivurav::connection : public packet_link, public std::enable_shared_from_this<connection> {
public:
    // accepted: the receiver's count of accepted connections, which this one
    // is part of until it goes; null for a connection made back.
    connection(tcp::socket socket, packet_stream& stream, std::atomic<std::size_t>* accepted)
        : socket_(std::move(socket)), stream_(stream), accepted_(accepted)
    {
    }
    ~connection() override
    {
        if (accepted_) accepted_->fetch_sub(1, std::memory_order_acq_rel);
    }
    connection(const connection&) = delete;
    connection& operator=(const connection&) = delete;

    void read_more(packet_ref buffer, std::size_t held) override
    {
        auto* at = buffer->bytes + held;
        socket_.async_read_some(asio::buffer(at, packet_buffer_size - held),
                                [self = shared_from_this(), buffer = std::move(buffer), held](
                                    const asio::error_code& ec, std::size_t n) mutable {
                                    self->stream_.on_bytes(self, std::move(buffer), held, n, bool(ec));
                                });
    }

    void drop() override
    {
        asio::error_code ignored;
        socket_.shutdown(tcp::socket::shutdown_both, ignored);
        socket_.close(ignored);
    }

private:
    tcp::socket socket_;
    packet_stream& stream_;
    std::atomic<std::size_t>* accepted_;
};

zivurav::zivurav(const zivurav_settings& settings, ZAV_multicast::receive::buffer_destination_t& consumer)
    : io_(2),
      max_connections_(settings.max_connections),
      acceptor_(io_.context()),
      retry_timer_(io_.context()),
      stall_timer_(io_.context()),
      stall_timeout_(settings.stall_timeout),
      adapters_(choose_adapters(settings)),
      consumer_(consumer),
      stream_(settings.limits)
{
    stream_.set_stall_watch([this] { arm_stall_watch(); });
    // A consumer that can take packets before the message's size is known
    // gets them as they arrive.
    if (auto* gathering = dynamic_cast<ZAV_multicast::receive::gathering_destination_t*>(&consumer))
        stream_.set_gathering(consumer, *gathering);

    asio::error_code ec;
    acceptor_.open(tcp::v4(), ec);
    if (!ec) acceptor_.set_option(tcp::acceptor::reuse_address(false), ec);
    if (!ec) acceptor_.bind(tcp::endpoint(asio::ip::address_v4::any(), settings.port), ec);
    if (!ec) acceptor_.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) return;  // the owner tries another port
    port_ = acceptor_.local_endpoint(ec).port();
    if (ec) port_ = settings.port;

    post_accept();
    try {
        consumer_thread_ = std::thread([this] { consumer_main(); });
    } catch (...) {
        // The io threads may already run the accept; stop them before the
        // members they use go.
        io_.stop();
        throw;
    }
    open_failed_.store(false, std::memory_order_release);
}

zivurav::~zivurav()
{
    // No completion runs after this.
    io_.stop();
    if (consumer_thread_.joinable()) {
        // Complete messages queued before the stop request are still delivered.
        stream_.request_stop();
        consumer_thread_.join();
    }
    stream_.release_parked();
    asio::error_code ignored;
    acceptor_.close(ignored);
}

void zivurav::post_accept()
{
    acceptor_.async_accept([this](const asio::error_code& ec, tcp::socket socket) { on_accept(ec, std::move(socket)); });
}

void zivurav::on_accept(const asio::error_code& ec, tcp::socket socket)
{
    if (ec) {
        if (ec == asio::error::operation_aborted) return;  // the listener closed
        // Out of descriptors or a connection reset before it was taken: try
        // again shortly rather than spin.
        retry_timer_.expires_after(std::chrono::milliseconds(50));
        retry_timer_.async_wait([this](const asio::error_code& e) {
            if (!e) post_accept();
        });
        return;
    }
    asio::error_code e1, e2;
    const tcp::endpoint remote = socket.remote_endpoint(e1);
    const tcp::endpoint local = socket.local_endpoint(e2);
    post_accept();
    if (e1 || e2) return;  // the peer has gone already

    asio::error_code ignored;
    // Only this completion adds to the count (one accept is pending at a
    // time); connections leave it from any thread.
    if (accepted_.load(std::memory_order_acquire) >= max_connections_) {
        // No greeting and no connections back: the peer learns nothing and
        // costs nothing but this close.
        if (!refusal_logged_) {
            refusal_logged_ = true;
            zz::log_printf("zav:tcp", "%zu connections open. Connection from %s refused.", max_connections_,
                           remote.address().to_string().c_str());
        }
        socket.close(ignored);
        return;
    }
    refusal_logged_ = false;
    accepted_.fetch_add(1, std::memory_order_acq_rel);

    asio::write(socket, asio::buffer(greeting_packet), ignored);

    std::vector<network_adapter> back;
    if (remote.address().is_loopback() || local.address().is_loopback())
        back.push_back(network_adapter::loopback());
    else
        back = adapters_;

    for (const auto& entry : back) connect_back(entry, remote);

    for (const auto& entry : back) {
        if (entry.address.is_unspecified() || entry.address == local.address()) {
            set_up(std::move(socket), true);
            return;
        }
    }
    // Accepted on an address the receiver does not use.
    accepted_.fetch_sub(1, std::memory_order_acq_rel);
    socket.shutdown(tcp::socket::shutdown_both, ignored);
    socket.close(ignored);
}

void zivurav::connect_back(const network_adapter& entry, const tcp::endpoint& remote)
{
    auto socket = std::make_shared<tcp::socket>(io_.context());
    asio::error_code ec;
    socket->open(entry.address.is_v6() ? tcp::v6() : tcp::v4(), ec);
    if (!ec) socket->bind(tcp::endpoint(entry.address, 0), ec);
    if (ec) return;
    socket->async_connect(remote, [this, socket](const asio::error_code& e) {
        if (!e) set_up(std::move(*socket), false);
    });
}

void zivurav::set_up(tcp::socket socket, bool accepted)
{
    // Latency first; none of these is essential, so failures are ignored.
    asio::error_code ignored;
    socket.set_option(tcp::no_delay(true), ignored);
    socket.set_option(asio::socket_base::receive_buffer_size(1048576), ignored);
    socket.set_option(asio::socket_base::keep_alive(true), ignored);
    const int one = 1;
    (void)::setsockopt(socket.native_handle(), IPPROTO_TCP, TCP_QUICKACK, &one, sizeof one);

    // From here the connection object gives the count back, whatever happens.
    auto link = std::make_shared<connection>(std::move(socket), stream_, accepted ? &accepted_ : nullptr);
    packet_ref buffer = make_recv_packet();
    if (!buffer) {
        zz::log_printf("zav:tcp", "No packet buffer. Connection dropped.");
        return;
    }
    link->read_more(std::move(buffer), 0);
}

void zivurav::arm_stall_watch()
{
    // Runs on an io thread, under no lock; one watch is pending at a time.
    stall_timer_.expires_after(stall_timeout_);
    stall_timer_.async_wait([this](const asio::error_code& ec) {
        if (ec) return;
        if (stream_.check_stall()) arm_stall_watch();
    });
}

void zivurav::consumer_main()
{
    zz::set_thread_name("zav:tcp");
    while (stream_.deliver(consumer_, true)) {
    }
}

}  // namespace ZAV_tcp::receive
