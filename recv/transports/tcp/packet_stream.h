// Puts the packets of all connections of one multi-TCP stream back into one
// sequence and cuts it into messages for the consumer. It knows nothing of
// sockets: a connection is a packet_link that can be asked for more bytes or
// be dropped, so the same code runs under the receiver and under a fuzzer.
//
// Producers (the io threads) call on_bytes after every read; one consumer
// thread calls deliver until it returns false. The queue lock guards the
// expected position, the ready queue and the parked connections.
#pragma once

#include "recv/transports/common/stream_consumer.h"
#include "recv/transports/tcp/recv_packet.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <vector>

namespace ZAV_tcp::receive {

// One connection as the stream sees it.
class packet_link {
public:
    virtual ~packet_link() = default;
    // Read into buffer at offset held, up to packet_buffer_size - held bytes;
    // the completion calls packet_stream::on_bytes with the same held.
    virtual void read_more(packet_ref buffer, std::size_t held) = 0;
    // End the connection (bad input from the peer).
    virtual void drop() = 0;
    // A packet with payload from this connection was taken into the stream.
    virtual void carried() {}

private:
    friend class packet_stream;
    // Under the stream's lock: a packet of this connection was taken; one of
    // its start packets was discarded, so it does not bring a sender that begins.
    bool took_packet_ = false;
    bool no_start_ = false;
};

// A sender fills every packet of a message but its last, so a message of
// `bytes` payload bytes needs this many packets; one more lets a header-only
// packet close it.
constexpr std::size_t packets_for_message(std::uint64_t bytes)
{
    constexpr std::uint64_t full = packet_buffer_size - packet_header_size;
    return static_cast<std::size_t>((bytes + full - 1) / full + 1);
}

struct packet_stream_limits {
    // Complete messages are dropped while this many packets wait unread.
    std::size_t max_waiting_packets = 64;
    // The ready queue stops taking packets at this size (the consumer is
    // stuck); the message they belonged to is lost.
    std::size_t max_ready_packets = 4096;
    // Largest message put together, in payload bytes.
    std::uint64_t max_message_bytes = 256u * 1024 * 1024;
    // And in packets: each one held keeps a whole receive buffer, so without
    // this a run of header-only packets would hold 65 KB per 6 bytes sent.
    // The default is what the largest message above needs (4,130 packets,
    // about as much buffer memory as its payload).
    std::size_t max_message_packets = packets_for_message(256u * 1024 * 1024);
    // Packets parked ahead of the stream, over all connections, each counted
    // as the whole receive buffer it keeps: room for one on each of 16
    // connections (8 accepted and 8 made back). A connection whose packet
    // would pass it is dropped.
    std::size_t max_parked_bytes = 1u << 20;
    // A sender that begins sends packet 0 first. Packet 0 on a connection
    // that has had no packet taken yet starts the stream again there, when
    // the stream is elsewhere and has taken no packet with payload for this
    // long, so that peers that moved the stream before the sender came cannot
    // keep it out, while a stream that is carrying data cannot be thrown back.
    std::chrono::milliseconds restart_quiet{1000};
};

// Packets numbered below this on a connection that has had none taken may be
// the first of a sender that begins: they wait, parked, for its packet 0
// (one per connection the sender has) instead of being discarded as old.
inline constexpr std::uint16_t start_window = 16;

class packet_stream {
public:
    // first_sequence: the position the stream starts at (0 on the wire).
    explicit packet_stream(packet_stream_limits limits = {}, std::uint16_t first_sequence = 0);
    ~packet_stream();
    packet_stream(const packet_stream&) = delete;
    packet_stream& operator=(const packet_stream&) = delete;

    // Called when a packet parks while no stall check is pending; the owner
    // then calls check_stall after its wait bound.
    void set_stall_watch(std::function<void()> arm) { arm_stall_watch_ = std::move(arm); }

    // A read on link completed: held bytes were in buffer before it, n came
    // in; failed says the read ended the connection.
    void on_bytes(const std::shared_ptr<packet_link>& link, packet_ref buffer, std::size_t held, std::size_t n,
                  bool failed = false);

    // The wait bound of a parked stream has passed. When the stream has not
    // moved since the previous check, the missing packet is given up: the
    // stream skips to the nearest parked packet and the message around the
    // gap is dropped. Returns whether another check is due.
    bool check_stall();

    // Consumer side. Takes what is ready (waiting for it when wait is set)
    // and delivers every complete message. false once the stop request has
    // been seen.
    bool deliver(ZAV_multicast::receive::buffer_destination_t& consumer, bool wait = true);

    // From here on, messages are gathered into gather while their packets
    // arrive, on the thread that put each packet in order (an io thread), so
    // that the thread that takes the last packet of a message also ends it;
    // deliver() on the consumer thread is then left with the stop request.
    // A message that gather does not pass on goes to whole the usual way.
    // Set before the first packet.
    void set_gathering(ZAV_multicast::receive::buffer_destination_t& whole,
                       ZAV_multicast::receive::gathering_destination_t& gather)
    {
        whole_ = &whole;
        gather_ = &gather;
    }

    // Puts the stop request behind everything queued.
    void request_stop();

    // Releases the parked connections (they hold their sockets and buffers).
    void release_parked();
    // Lets go of what is parked for one connection, which is being closed.
    void forget(const packet_link* link);

    // For tests and diagnostics.
    std::uint16_t expected_sequence() const;
    std::size_t parked_count() const;
    std::size_t parked_bytes() const;
    // Packets held by the message in assembly; consumer thread only.
    std::size_t assembling_packets() const { return message_.size(); }

private:
    // gap: packets are missing, the message is broken up to its next end;
    // cut: the missing packets ended the message, only its start is left.
    enum class entry_kind : std::uint8_t { packet, gap, cut, stop };
    struct queue_entry {
        entry_kind kind;
        packet_ref packet;
    };
    // The waiting packet starts at offset, the valid bytes end at total.
    // start: it may be the first of a sender that begins (see start_window);
    // payload_mark: packets with payload taken when it parked; seen: a stall
    // check has found it unable to start the stream once.
    struct parked_packet {
        std::shared_ptr<packet_link> link;
        packet_ref buffer;
        std::size_t offset;
        std::size_t total;
        bool start = false;
        std::uint64_t payload_mark = 0;
        bool seen = false;
    };

    // Runs the read procedure on one connection over the bytes from offset to
    // total of its buffer; a parked connection that the delivered packet
    // frees is handed back through resumed. Queued packets share the buffer
    // they came in (each queue entry points at its own packet), so only the
    // unfinished tail of a read is ever copied.
    void process(const std::shared_ptr<packet_link>& link, packet_ref buffer, std::size_t offset,
                 std::size_t total, std::vector<parked_packet>& resumed);
    // Under the lock: queue the packet at the expected position and advance.
    bool accept_expected_locked(packet_ref buffer, bool last, std::vector<parked_packet>& resumed);
    void take_expected_locked(std::vector<parked_packet>& resumed);
    // Under the lock: whether a sender that begins may start the stream again.
    bool restart_allowed_locked() const;
    // Under the lock: the stream starts again at packet 0; the message in
    // progress is cut and what was parked for the old position, other than
    // start packets, goes to released (its connections are to be dropped).
    void restart_locked(std::vector<parked_packet>& released);
    // A start packet whose packet 0 did not come, or a released packet: its
    // connection reads on past it, or is dropped.
    void skip_parked(parked_packet p, std::vector<parked_packet>& resumed);
    static void drop_released(std::vector<parked_packet>& released);
    void release_message();
    // Hands the entries on in order; false at the stop request. On an io
    // thread the stop request stays queued for the consumer thread.
    // Under delivery_lock_.
    bool deliver_entries(ZAV_multicast::receive::buffer_destination_t* consumer, bool on_io_thread);
    // Gathering: everything that is ready, on the thread that queued it.
    void deliver_ready();
    void gather_packet(packet_ref packet);
    // The message held in message_, complete, to consumer.
    void deliver_message(ZAV_multicast::receive::buffer_destination_t& consumer);
    // The message being gathered is lost; the consumer gives back its buffer.
    void cut_gathered();

    packet_stream_limits limits_;
    std::function<void()> arm_stall_watch_;

    mutable std::mutex lock_;
    std::condition_variable wake_;
    std::uint16_t expected_ = 0;
    std::deque<queue_entry> ready_;
    std::list<parked_packet> parked_;
    std::size_t parked_bytes_ = 0;
    std::uint64_t advanced_ = 0;  // how often expected_ moved
    // Packets with payload taken, and when the last one was.
    std::uint64_t payload_taken_ = 0;
    std::chrono::steady_clock::time_point last_payload_{};
    std::uint64_t stall_mark_ = 0;
    bool stall_watch_armed_ = false;
    bool overflow_logged_ = false;

    ZAV_multicast::receive::buffer_destination_t* whole_ = nullptr;
    ZAV_multicast::receive::gathering_destination_t* gather_ = nullptr;
    // One deliverer at a time, so that entries reach the consumer in the order
    // they were queued; taken before lock_, never while holding it.
    std::mutex delivery_lock_;
    // deliver_ready calls not yet served by the thread delivering.
    std::atomic<std::uint32_t> deliver_requests_{0};

    // Under delivery_lock_.
    std::deque<queue_entry> incoming_;
    enum class e_gathering : std::uint8_t { idle, taking, failed, refused };
    e_gathering gathering_ = e_gathering::idle;
    std::vector<packet_ref> message_;
    std::uint64_t message_size_ = 0;
    bool skipping_ = false;  // dropping packets up to the next end of message
};

}  // namespace ZAV_tcp::receive
