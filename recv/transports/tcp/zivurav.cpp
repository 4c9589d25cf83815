#include "recv/transports/tcp/zivurav.h"

#include "runtime/log/log.h"
#include "runtime/log/thread_name.h"
#include "runtime/net/adapter_selection.h"
#include "runtime/net/get_network_adapters.h"

#include <asio/connect.hpp>
#include <asio/write.hpp>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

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

// One place in a count of connections (accepted, or made back), taken
// within its bound and given back when the holder goes, whatever the path.
class zivurav::counted_place {
public:
    counted_place() = default;
    counted_place(counted_place&& o) noexcept : count_(o.count_.exchange(nullptr)) {}
    counted_place& operator=(counted_place&&) = delete;
    ~counted_place() { release(); }

    // Gives the place back now, once, from any thread.
    void release()
    {
        if (auto* count = count_.exchange(nullptr, std::memory_order_acq_rel))
            count->fetch_sub(1, std::memory_order_acq_rel);
    }

    // An empty place when the count has reached bound.
    static counted_place take(std::atomic<std::size_t>& count, std::size_t bound)
    {
        std::size_t now = count.load(std::memory_order_acquire);
        do {
            if (now >= bound) return {};
        } while (!count.compare_exchange_weak(now, now + 1, std::memory_order_acq_rel));
        counted_place p;
        p.count_.store(&count, std::memory_order_release);
        return p;
    }
    // An empty place tries again (after one was given back).
    void take_again(std::atomic<std::size_t>& count, std::size_t bound)
    {
        counted_place p = take(count, bound);
        count_.store(p.count_.exchange(nullptr), std::memory_order_release);
    }
    explicit operator bool() const { return count_.load(std::memory_order_acquire) != nullptr; }

private:
    std::atomic<std::atomic<std::size_t>*> count_{nullptr};
};

// An accepted connection and the connections back it caused: when it ends,
// those that never carried a packet end too, so that a peer cannot keep them
// idle and take every connection back from the sources that follow.
struct zivurav::origin {
    // Guards gone and backs. A connection back takes its place and is listed
    // under it, from before it is made, so that once end() has returned the
    // places of those that carried nothing are free, whatever the io threads'
    // timing: a newcomer that freed the place of this accepted connection
    // gets its own connection back.
    std::mutex lock;
    bool gone = false;
    std::vector<std::weak_ptr<connection>> backs;

    void end();
};

// One TCP connection of the stream, kept alive by its pending connect or
// read, or by its parked entry; the socket closes with the last holder.
class zivurav::connection : public packet_link, public std::enable_shared_from_this<connection> {
public:
    using clock = std::chrono::steady_clock;

    // ends: the origin this accepted connection ends when it goes; null for
    // a connection made back. since: when it was accepted or made, the start
    // of its quiet time.
    connection(tcp::socket socket, packet_stream& stream, counted_place place, std::shared_ptr<origin> ends,
               clock::time_point since)
        : socket_(std::move(socket)),
          fd_(socket_.native_handle()),
          stream_(stream),
          place_(std::move(place)),
          first_packet_timer_(socket_.get_executor()),
          quiet_since_(since.time_since_epoch().count()),
          ends_(std::move(ends))
    {
    }
    ~connection() override
    {
        if (ends_) ends_->end();
    }

    // Ends the connection unless it has carried a packet, giving its place
    // back at once; from any thread.
    void end_if_idle()
    {
        if (!carried_.load(std::memory_order_relaxed)) give_way();
    }
    connection(const connection&) = delete;
    connection& operator=(const connection&) = delete;

    void carried() override
    {
        quiet_since_.store(clock::now().time_since_epoch().count(), std::memory_order_relaxed);
        carried_.store(true, std::memory_order_relaxed);
    }

    // Whether this accepted connection may give its place to a new one, and
    // since when it has been quiet (its accept or its last packet).
    bool may_give_way(clock::time_point now, std::chrono::milliseconds quiet_limit, clock::rep& quiet_since) const
    {
        if (gave_way_.load(std::memory_order_acquire)) return false;
        quiet_since = quiet_since_.load(std::memory_order_relaxed);
        return !carried_.load(std::memory_order_relaxed) ||
               now - clock::time_point(clock::duration(quiet_since)) >= quiet_limit;
    }
    // Gives the place back at once and ends the connection, with its idle
    // connections back; from any thread, under no lock of the stream. A read
    // still pending then fails; a parked packet is let go now.
    bool give_way()
    {
        if (gave_way_.exchange(true, std::memory_order_acq_rel)) return false;
        place_.release();
        (void)::shutdown(fd_, SHUT_RDWR);
        stream_.forget(this);
        if (ends_) ends_->end();
        return true;
    }

    // Ends the connection when no packet has come by the time limit. The
    // timer's completion may run beside a read's on the other io thread, so
    // it touches only the descriptor, which stays open while this object
    // lives: the pending read then fails and the connection goes.
    void watch_first_packet(clock::time_point deadline)
    {
        first_packet_timer_.expires_at(deadline);
        first_packet_timer_.async_wait([weak = weak_from_this()](const asio::error_code& ec) {
            if (ec) return;
            const auto self = weak.lock();
            if (!self || self->carried_.load(std::memory_order_relaxed)) return;
            zz::log_printf("zav:tcp", "No packet on a connection. Connection closed.");
            (void)::shutdown(self->fd_, SHUT_RDWR);
        });
    }

    // Makes this connection back; the only operation on the socket until
    // done runs. A give_way meanwhile aborts it (a shutdown ends a connect
    // under way too) or leaves has_given_way() true for done to see.
    template <class Handler>
    void connect(const tcp::endpoint& remote, Handler&& done)
    {
        socket_.async_connect(remote, std::forward<Handler>(done));
    }
    bool has_given_way() const { return gave_way_.load(std::memory_order_acquire); }

    // Before the first read: the only operation on the socket then.
    void greet()
    {
        asio::error_code ignored;
        asio::write(socket_, asio::buffer(greeting_packet), ignored);
    }

    void read_more(packet_ref buffer, std::size_t held) override
    {
        auto* at = buffer->bytes + held;
        socket_.async_read_some(asio::buffer(at, packet_buffer_size - held),
                                [self = shared_from_this(), buffer = std::move(buffer), held](
                                    const asio::error_code& ec, std::size_t n) mutable {
                                    self->stream_.on_bytes(self, std::move(buffer), held, n, bool(ec));
                                });
    }

    // The descriptor closes with the object, so that the timer never sees it reused.
    void drop() override { (void)::shutdown(fd_, SHUT_RDWR); }

private:
    tcp::socket socket_;
    const int fd_;
    packet_stream& stream_;
    counted_place place_;
    asio::steady_timer first_packet_timer_;
    std::atomic<bool> carried_{false};
    std::atomic<clock::rep> quiet_since_;
    std::atomic<bool> gave_way_{false};
    std::shared_ptr<origin> ends_;
};

void zivurav::origin::end()
{
    std::vector<std::weak_ptr<connection>> taken;
    {
        std::lock_guard<std::mutex> guard(lock);
        gone = true;
        taken.swap(backs);
    }
    for (const auto& w : taken)
        if (const auto back = w.lock()) back->end_if_idle();
}

zivurav::zivurav(const zivurav_settings& settings, ZAV_multicast::receive::buffer_destination_t& consumer)
    : io_(2),
      max_connections_(settings.max_connections),
      max_back_connections_(settings.max_back_connections),
      first_packet_timeout_(settings.first_packet_timeout),
      step_(settings.on_step),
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
    // Until the next accept is posted, this connection is the only one being
    // handled: it takes its place, and is listed with its accept time and its
    // first-packet timer, before the peer learns anything. So the peers that
    // come once it has seen its greeting find it listed, and the connection
    // that gives way is the quietest one accepted, whatever the io threads'
    // timing.
    const auto accepted_at = connection::clock::now();
    asio::error_code e1, e2, ignored;
    const tcp::endpoint remote = socket.remote_endpoint(e1);
    const tcp::endpoint local = socket.local_endpoint(e2);
    if (e1 || e2) {
        post_accept();
        return;  // the peer has gone already
    }

    // Connections leave the count from any thread.
    counted_place place = counted_place::take(accepted_, max_connections_);
    if (place) give_way_logged_.store(false);
    else if (free_a_place()) place.take_again(accepted_, max_connections_);
    if (!place) {
        post_accept();
        // No greeting and no connections back: the peer learns nothing and
        // costs nothing but this close.
        if (!refusal_logged_.exchange(true)) {
            zz::log_printf("zav:tcp", "%zu connections open. Connection from %s refused.", max_connections_,
                           remote.address().to_string().c_str());
        }
        socket.close(ignored);
        return;
    }
    refusal_logged_.store(false);

    std::vector<network_adapter> back;
    if (remote.address().is_loopback() || local.address().is_loopback())
        back.push_back(network_adapter::loopback());
    else
        back = adapters_;
    // Only a connection accepted on an address the receiver uses is kept.
    const bool kept = std::any_of(back.begin(), back.end(), [&](const network_adapter& entry) {
        return entry.address.is_unspecified() || entry.address == local.address();
    });

    auto from = std::make_shared<origin>();
    std::shared_ptr<connection> link;
    packet_ref buffer;
    if (kept) {
        // Its place goes back with it, whatever happens from here.
        link = make_connection(std::move(socket), std::move(place), from, accepted_at);
        buffer = make_recv_packet();
        if (!buffer) {
            post_accept();
            zz::log_printf("zav:tcp", "No packet buffer. Connection dropped.");
            return;
        }
        // A source's first packet goes out on the connection it made, so only
        // that one must carry a packet soon; a connection back may see its
        // first long after, when the source sends little.
        link->watch_first_packet(accepted_at + first_packet_timeout_);
        // At most the cap of them are alive; the gone ones are let go here,
        // as each weak reference keeps the memory of its connection.
        std::lock_guard<std::mutex> guard(accepted_list_lock_);
        std::erase_if(accepted_list_, [](const std::weak_ptr<connection>& w) { return w.expired(); });
        accepted_list_.push_back(link);
    }
    post_accept();

    if (link) link->greet();
    else asio::write(socket, asio::buffer(greeting_packet), ignored);
    if (step_) step_("accept-greeted");

    for (const auto& entry : back) connect_back(entry, remote, from);

    if (link) {
        link->read_more(std::move(buffer), 0);
        return;
    }
    // Accepted on an address the receiver does not use; its connections back
    // stay.
    socket.shutdown(tcp::socket::shutdown_both, ignored);
    socket.close(ignored);
}

bool zivurav::free_a_place()
{
    const auto now = connection::clock::now();
    std::shared_ptr<connection> quietest;
    connection::clock::rep quietest_since = 0;
    {
        std::lock_guard<std::mutex> guard(accepted_list_lock_);
        std::erase_if(accepted_list_, [](const std::weak_ptr<connection>& w) { return w.expired(); });
        for (const auto& w : accepted_list_) {
            const auto c = w.lock();
            connection::clock::rep since = 0;
            if (!c || !c->may_give_way(now, first_packet_timeout_, since)) continue;
            if (!quietest || since < quietest_since) {
                quietest = c;
                quietest_since = since;
            }
        }
    }
    if (!quietest || !quietest->give_way()) return false;
    // Once for a run of them, as a peer may keep coming.
    if (!give_way_logged_.exchange(true)) zz::log_printf("zav:tcp", "Quiet connection closed for a new one.");
    return true;
}

void zivurav::connect_back(const network_adapter& entry, const tcp::endpoint& remote,
                           const std::shared_ptr<origin>& from)
{
    std::shared_ptr<connection> link;
    {
        std::lock_guard<std::mutex> guard(from->lock);
        // Its accepted connection has given way already: nobody waits for it.
        if (from->gone) return;
        counted_place place = counted_place::take(back_, max_back_connections_);
        if (place) {
            tcp::socket socket(io_.context());
            asio::error_code ec;
            socket.open(entry.address.is_v6() ? tcp::v6() : tcp::v4(), ec);
            if (!ec) socket.bind(tcp::endpoint(entry.address, 0), ec);
            if (ec) return;
            link = make_connection(std::move(socket), std::move(place), nullptr, connection::clock::now());
            std::erase_if(from->backs, [](const std::weak_ptr<connection>& w) { return w.expired(); });
            from->backs.push_back(link);
        }
    }
    if (!link) {
        if (!back_refusal_logged_.exchange(true))
            zz::log_printf("zav:tcp", "%zu connections back open. No connection back to %s.", max_back_connections_,
                           remote.address().to_string().c_str());
        return;
    }
    back_refusal_logged_.store(false);
    link->connect(remote, [this, link](const asio::error_code& e) {
        if (step_) step_("back-connected");
        if (!e) set_up_back(link);
    });
}

std::shared_ptr<zivurav::connection> zivurav::make_connection(tcp::socket socket, counted_place place,
                                                            std::shared_ptr<origin> ends,
                                                            std::chrono::steady_clock::time_point since)
{
    // Latency first; none of these is essential, so failures are ignored.
    asio::error_code ignored;
    socket.set_option(tcp::no_delay(true), ignored);
    socket.set_option(asio::socket_base::receive_buffer_size(1048576), ignored);
    socket.set_option(asio::socket_base::keep_alive(true), ignored);
    const int one = 1;
    (void)::setsockopt(socket.native_handle(), IPPROTO_TCP, TCP_QUICKACK, &one, sizeof one);
    // From here the connection object gives the count back, whatever happens.
    return std::make_shared<connection>(std::move(socket), stream_, std::move(place), std::move(ends), since);
}

void zivurav::set_up_back(const std::shared_ptr<connection>& link)
{
    // Its accepted connection gave way while it was being made; it goes with
    // the last reference, and its place is free already.
    if (link->has_given_way()) return;
    packet_ref buffer = make_recv_packet();
    if (!buffer) {
        zz::log_printf("zav:tcp", "No packet buffer. Connection dropped.");
        return;
    }
    // A give_way from here on makes this read fail, and the connection goes.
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
