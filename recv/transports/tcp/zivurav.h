// The receiving end of the multi-TCP transport. It listens on one port, greets
// every connection it accepts, connects back to the sender from each usable
// adapter, and hands the messages of the combined stream to its consumer on
// its own thread "zav:tcp".
#pragma once

#include "runtime/io/io_thread_pool.h"
#include "runtime/net/network_adapter.h"
#include "runtime/net/subnet_filter.h"
#include "recv/transports/common/stream_consumer.h"
#include "recv/transports/tcp/packet_stream.h"
#include "recv/transports/tcp/recv_packet.h"

#include <asio/ip/tcp.hpp>
#include <asio/steady_timer.hpp>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace ZAV_tcp::receive {

using Zurudezave::ZAV::Zivurav::allowed_subnet;
using Zurudezave::ZAV::Zivurav::network_adapter;

struct zivurav_settings {
    std::uint16_t port = 0;
    std::vector<allowed_subnet> subnets;  // empty: every adapter
    // How long the stream waits for a missing packet before it gives it up.
    std::chrono::milliseconds stall_timeout{1000};
    // The adapters to connect back from; unset: the machine's own.
    std::optional<std::vector<network_adapter>> adapters;
    packet_stream_limits limits;
    // Accepted connections open at once. A source connects once from each
    // adapter it sends on (rarely more than 4); the other 4 leave room for
    // reconnections whose old connection has not been seen to end yet. Each
    // one holds a 65 KB buffer and costs a connection back from every
    // adapter, so further ones are closed unanswered.
    std::size_t max_connections = 8;
    // Connections made back to senders, open or being made, at once. A
    // source needs one per adapter of this machine; a peer that keeps them
    // while it reconnects gets no more once they are all taken.
    std::size_t max_back_connections = 8;
    // An accepted connection that has carried no packet of the stream (one
    // with payload, taken in order) this long after its accept is closed,
    // so that idle peers do not keep the places of sources. When an accepted
    // connection ends, its connections back that have carried no packet end
    // with it. And while every place is taken, a new connection takes the
    // place of the accepted connection that has been quiet longest, if it
    // has carried no packet yet or none for this long: silent peers hold no
    // place for good, while a connection that carries the stream keeps it.
    std::chrono::milliseconds first_packet_timeout{5000};
    // For tests: called on the io thread at named points of handling a
    // connection, so that a test can hold that thread there. Null: none.
    //   "accept-greeted": an accepted connection has had its greeting; its
    //   connections back are not made yet.
    //   "back-connected": a connection back has been made, or has failed;
    //   nothing is read on it yet.
    std::function<void(const char* step)> on_step;
};

class zivurav {
public:
    // Never throws for socket errors: open_failed() tells. Failing to start
    // the consumer thread throws the system's resource error.
    zivurav(const zivurav_settings& settings, ZAV_multicast::receive::buffer_destination_t& consumer);
    ~zivurav();
    zivurav(const zivurav&) = delete;
    zivurav& operator=(const zivurav&) = delete;

    bool open_failed() const { return open_failed_.load(std::memory_order_acquire); }
    std::uint16_t port() const { return port_; }
    const std::vector<network_adapter>& adapters() const { return adapters_; }

    // For tests: connections made back that are open or being made, and the
    // bytes of the packets parked ahead of the stream.
    std::size_t back_connections() const { return back_.load(std::memory_order_acquire); }
    std::size_t parked_bytes() const { return stream_.parked_bytes(); }

private:
    class connection;
    class counted_place;
    struct origin;

    void post_accept();
    void on_accept(const asio::error_code& ec, asio::ip::tcp::socket socket);
    // Closes the accepted connection that has been quiet longest, when one
    // may give its place to a new one; false when none may.
    bool free_a_place();
    void connect_back(const network_adapter& entry, const asio::ip::tcp::endpoint& remote,
                      const std::shared_ptr<origin>& from);
    // place: the count (accepted or made back) the connection is part of
    // until it goes.
    // ends: for an accepted connection, the record of its connections back,
    // which end with it when they have carried nothing; null otherwise.
    // since: when it was accepted or made.
    std::shared_ptr<connection> make_connection(asio::ip::tcp::socket socket, counted_place place,
                                                std::shared_ptr<origin> ends,
                                                std::chrono::steady_clock::time_point since);
    // Starts reading on a connection back once it has been made.
    void set_up_back(const std::shared_ptr<connection>& link);
    void arm_stall_watch();
    void consumer_main();

    // First in, last out: the reads still pending at destruction give their
    // buffers back when the io context goes, and only then may the last
    // receiver drain the pool.
    tcp_packet_pool_user pool_user_;
    // Accepted connections alive; each counts itself out when it goes, which
    // may be while the io context is destroyed.
    std::atomic<std::size_t> accepted_{0};
    std::atomic<std::size_t> back_{0};
    Zurudezave::ZAV::Zivurav::io_thread_pool io_;
    std::atomic<bool> open_failed_{true};
    const std::size_t max_connections_;
    const std::size_t max_back_connections_;
    const std::chrono::milliseconds first_packet_timeout_;
    const std::function<void(const char*)> step_;
    std::atomic<bool> back_refusal_logged_{false};
    std::atomic<bool> give_way_logged_{false};
    std::mutex accepted_list_lock_;
    std::vector<std::weak_ptr<connection>> accepted_list_;  // accepted connections holding a place
    // Accept completions may overlap: the next accept is posted first.
    std::atomic<bool> refusal_logged_{false};
    asio::ip::tcp::acceptor acceptor_;
    asio::steady_timer retry_timer_;
    asio::steady_timer stall_timer_;
    std::chrono::milliseconds stall_timeout_;
    std::vector<network_adapter> adapters_;
    ZAV_multicast::receive::buffer_destination_t& consumer_;
    packet_stream stream_;
    std::uint16_t port_ = 0;
    std::thread consumer_thread_;
};

}  // namespace ZAV_tcp::receive
