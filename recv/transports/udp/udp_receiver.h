#pragma once
// The receiving end of the UDP data transport, unicast or multicast. Receive
// loops on its io threads keep a batch of buffers ready for each socket (one
// per usable adapter in unicast, one joined socket in multicast) and take
// many datagrams per system call, drop datagrams of other streams, and hand
// the rest through a lock-free queue to the decode thread "zav:udp-dec",
// which rebuilds messages from parity groups and answers control datagrams.
// Consumer calls come from the decode thread only.
#include "runtime/io/io_thread_pool.h"
#include "runtime/net/subnet_filter.h"
#include "recv/transports/common/stream_consumer.h"
#include "recv/transports/udp/datagram_queue.h"
#include "recv/transports/udp/datagram_recycler.h"
#include "recv/transports/udp/parity_window.h"

#include <asio/ip/address.hpp>
#include <asio/ip/udp.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace ZAV_multicast::receive {

class zivurav {
public:
    struct settings {
        // Unspecified for unicast; a group (IPv4 224.0.0.0/4, IPv6 ff00::/8)
        // for multicast. Port 0 in unicast lets the system choose.
        asio::ip::address address = asio::ip::address_v4::any();
        std::uint16_t port = 0;
        std::uint32_t stream_id = 0;
        std::vector<Zurudezave::ZAV::Zivurav::allowed_subnet> allowed_subnets;
    };

    // Never fails for a port in use or a group that cannot be joined: that
    // leaves open_failed() set. A socket that cannot be created throws the
    // system error "open"; a decode thread that cannot start throws too.
    zivurav(const settings& settings, buffer_destination_t& consumer);
    ~zivurav();
    zivurav(const zivurav&) = delete;
    zivurav& operator=(const zivurav&) = delete;

    bool open_failed() const { return open_failed_; }
    std::uint16_t port() const { return port_; }
    std::uint32_t stream_id() const { return stream_id_; }
    // The local endpoints bound, in socket order.
    std::vector<asio::ip::udp::endpoint> local_endpoints() const;

private:
    struct pool_user {
        pool_user();
        ~pool_user();
    };
    // Buffers ready per socket: one read collects up to this many datagrams
    // in one system call, which keeps bursts off the socket buffer while the
    // decode thread is busy.
    static constexpr unsigned receive_batch = 64;
    // A coalesced read takes up to this many runs of datagrams at once, each
    // into its share of the buffers. The system coalesces equal datagrams
    // and a shorter last one; the format's groups make runs of 16 at most
    // (15 equal data datagrams, then a parity datagram, which is longer), so
    // a share of 16 holds a run. A longer run goes on into the share's spill
    // area and is copied out of it.
    static constexpr unsigned coalesced_reads = 4;
    static constexpr unsigned buffers_per_read = receive_batch / coalesced_reads;
    // Receive loops, one per io thread. A socket is read by one loop only:
    // two readers of one socket would hand its datagrams on out of the order
    // the system received them in, and messages would be delivered out of
    // order.
    static constexpr unsigned receive_loops = 2;
    struct receive_slots {
        // Socket i's slots are i * receive_batch on; null once the pool ran dry.
        std::vector<std::uint8_t*> buffers;
        ~receive_slots();  // returns the buffers to the pool
    };
    struct socket_entry {
        explicit socket_entry(asio::io_context& context) : socket(context) {}
        asio::ip::udp::socket socket;
        // The system hands over runs of equal datagrams of one sender as one
        // read, which the receive scatters over the posted buffers.
        bool coalesced = false;
        // The system's count of datagrams it dropped at this socket for a
        // full receive buffer, the highest read so far; the part of it not yet
        // logged, what was logged in all, and when the next line may go out
        // (steady clock ticks).
        std::atomic<std::uint32_t> drops{0};
        std::atomic<std::uint64_t> drops_unreported{0};
        std::atomic<std::uint64_t> drops_in_all{0};
        std::atomic<std::int64_t> next_drop_report{0};
    };
    // The receive loop's hold on one socket; touched by that loop only.
    struct reader {
        unsigned socket = 0;
        std::uint8_t** slots = nullptr;  // receive_batch of them
        // Cleared for good when the socket cannot be read or has no buffer.
        bool receiving = true;
        // Per share: where datagrams that find no buffer are read to, and
        // where a read whose datagrams are not of the expected size is laid
        // out again from.
        std::uint8_t spill[coalesced_reads][65536];
        // Used buffers back from the decode thread, handed out one by one.
        std::uint8_t* stock[datagram_recycler::batch];
        unsigned stocked = 0;
    };

    bool open_multicast();
    void open_unicast();
    void start_receive_loops();
    // Makes the receive loops return; the io threads can then be joined.
    void stop_receive_loops();
    void receive_loop(unsigned lane, unsigned loops);
    // One batched receive: the datagrams read, 0 when nothing was waiting or
    // the queue has no room, -1 when the socket cannot be read or no slot of
    // the reader has a buffer left.
    int receive_batch_from(reader& r);
    int receive_coalesced_from(reader& r);
    // Queue entries this reader may fill: the loops claim room before they
    // read, so that none reads what the queue cannot take.
    unsigned claim_room(unsigned wanted);
    void release_room(unsigned claimed);
    // Queues the datagram of `bytes` bytes received into a slot's buffer and
    // gives the slot a fresh buffer when it was queued. Returns whether it was.
    bool take_datagram(reader& r, std::uint8_t*& slot, std::size_t bytes);
    // A buffer for a slot: a used one back from the decode thread if the
    // reader has one, else one from the pool (null when the heap has none).
    std::uint8_t* fresh_buffer(reader& r);
    // Keeps a buffer that is not needed now for the reader's next fresh_buffer.
    void keep_buffer(reader& r, std::uint8_t* b);
    // Takes the drop count a read reported; logs what grew, rate-limited.
    static void note_socket_drops(socket_entry& e, std::uint32_t count);
    void log_socket_drops(socket_entry& e, std::chrono::steady_clock::time_point now);
    void decode_main();
    // Looks for a queued datagram for up to `look`; false if none came.
    bool await_datagram(std::chrono::microseconds look);
    // Moves the decode thread off a processor it has been sharing with a
    // receive loop that polls (see keep_apart in the source).
    void keep_apart(std::chrono::steady_clock::time_point now);
    void dispatch(std::uint8_t* buffer);
    void send_control_reply(const std::uint8_t* buffer);
    void close_sockets();

    Zurudezave::ZAV::Zivurav::io_thread_pool io_;
    // Owns the sockets' registrations; never run (see receive_loop).
    asio::io_context socket_context_;
    pool_user user_;
    const settings settings_;
    const bool multicast_;
    const std::uint32_t stream_id_;
    std::uint16_t port_ = 0;
    std::atomic<bool> open_failed_{true};
    datagram_queue queue_;
    datagram_semaphore semaphore_;
    datagram_recycler recycler_;  // before the window, which gives to it
    parity_window window_;
    receive_slots slots_;
    std::vector<std::unique_ptr<socket_entry>> sockets_;
    std::vector<std::unique_ptr<reader>> readers_;  // one per socket, in socket order
    std::atomic<std::uint32_t> claimed_room_{0};
    // The processor each receive loop runs on while it polls, -1 while it
    // sleeps; the decode thread reads them.
    struct alignas(64) loop_processor {
        std::atomic<int> processor{-1};
    };
    loop_processor loop_processors_[receive_loops];
    // The decode thread's own: when it looks next, the processor it found
    // itself sharing with a loop last time (-1: none), and when it last moved.
    std::chrono::steady_clock::time_point next_apart_check_{}, last_move_{};
    int sharing_ = -1;
    std::atomic<bool> stopping_{false};
    int wake_fd_ = -1;  // an eventfd that wakes sleeping receive loops
    // Held while the decode thread sends control replies and while the
    // sockets close, which destruction does before the decode thread ends.
    std::mutex reply_mutex_;
    std::thread decode_thread_;
};

}  // namespace ZAV_multicast::receive
