#pragma once
// The receiving end of the QUIC data transport. One process-wide listener
// accepts every sender's connections; a sender reaches one receiver by
// opening a stream that starts with the receiver's 16-byte key, followed by
// messages, each a 32-bit little-endian length and that many bytes.
#include "recv/transports/quic/quic_stream_key.h"
#include "recv/transports/quic/wrapper/listener_limits.h"
#include "recv/transports/quic/wrapper/stream.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>

namespace ZAV_quic {

class zivurav_type;

namespace details {

class device_impl_type;
class server_impl_type;
class receiver_impl_type;

std::shared_ptr<device_impl_type> get_device();
std::shared_ptr<receiver_impl_type> get_receiver();
// Builds a dispatcher and installs its stream handler; get_receiver keeps
// one of these for the process while some receiver holds it.
std::shared_ptr<receiver_impl_type> make_receiver();
std::shared_ptr<server_impl_type> get_server();
// Drops the process-wide server; it goes with the last receiver holding it.
void release_server();
// The listener's port, 0 when there is none (for the owner and for tests).
uint16_t server_port(const server_impl_type& server);
// What the listener did with the clients that came to it.
tvx_quic::listener_stats server_stats(const server_impl_type& server);

// The stream dispatcher: reads the key of each new stream and hands the
// stream to the receiver registered under it.
class receiver_type {
public:
    using clock = std::chrono::steady_clock;

    // A sender opens a stream for a receiver once the control exchange has
    // named it and writes the key first, so a key arrives within a round
    // trip. Streams waiting for theirs are few: per connection, one for each
    // receiver the sender starts at once (a handful), and in all a few such
    // senders. Past these a stream is reset at once and nothing kept for it.
    static constexpr size_t max_pending_per_connection = 16;
    static constexpr size_t max_pending = 128;
    // A key not in after this is not coming (a round trip plus a few lost
    // packets' recovery on a slow path): the stream is stopped and freed.
    static constexpr std::chrono::milliseconds key_deadline{3000};

    struct stream_incoming_type {
        tvx_quic::stream_type stream;
        uint32_t received = 0;
        stream_key key{};
        bool refused = false;  // shut down for an unknown key; the rest is dropped
        const void* connection = nullptr;  // the carrying connection, for its cap
        clock::time_point deadline{};      // when the key must be in
    };
    using stream_handler = std::function<void(tvx_quic::stream_type&)>;

    // The dispatcher's accounting of streams waiting for their key.
    struct pending_stats {
        size_t pending = 0;    // streams waiting for their key now
        uint64_t refused = 0;  // streams reset at once at a cap
        uint64_t expired = 0;  // streams stopped because the key was late
    };

    virtual ~receiver_type() = default;

    void on_stream(tvx_quic::stream_type& stream);
    uint32_t on_incoming_data(const std::shared_ptr<stream_incoming_type>& record, const uint8_t* data, uint32_t n);
    void on_incoming_closed(const std::shared_ptr<stream_incoming_type>& record);

    // Registers a handler unless the key is taken; true when registered.
    bool register_key(const stream_key& key, const void* owner, stream_handler handler);
    // Erases the key's entry only when `owner` registered it.
    void unregister_key(const stream_key& key, const void* owner);
    pending_stats stats();

protected:
    // A stream joined the pending list (worker thread, no lock held).
    virtual void on_pending_added() {}
    // Stops and frees the streams whose key is overdue at `now`; returns the
    // earliest deadline of those left, clock::time_point::max() when none.
    clock::time_point expire_overdue(clock::time_point now);

    struct registration {
        const void* owner;
        stream_handler handler;
    };
    std::mutex mutex_;
    std::map<stream_key, registration, stream_key_less> registry_;
    std::list<std::shared_ptr<stream_incoming_type>> pending_;
    uint64_t refused_ = 0;
    uint64_t expired_ = 0;
};

// The dispatcher's accounting of streams waiting for their key.
receiver_type::pending_stats dispatcher_stats(receiver_impl_type& dispatcher);

}  // namespace details

class zivurav_type {
public:
    class buffer_destination_type {
    public:
        // true: the consumer takes a message of this many bytes.
        virtual bool begin(uint32_t size) = 0;
        // Returns the bytes taken; the rest is offered again.
        virtual uint64_t append(const void* data, uint64_t count) = 0;
        // complete false: the stream ended before the message did.
        virtual void end(bool complete) = 0;

    protected:
        ~buffer_destination_type() = default;
    };

    // Messages longer than this are dropped (with a log line) unless the
    // owner gives another bound.
    static constexpr uint32_t default_max_message_size = 64u << 20;

    zivurav_type(const stream_key& key, buffer_destination_type& consumer,
                 uint32_t max_message_size = default_max_message_size);
    ~zivurav_type();
    zivurav_type(const zivurav_type&) = delete;
    zivurav_type& operator=(const zivurav_type&) = delete;

    // Set: no QUIC receiver is available, or the stream has ended.
    std::atomic<bool> inactive{true};
    uint32_t port() const { return port_; }

private:
    void on_stream(tvx_quic::stream_type& stream);
    uint32_t on_data(const uint8_t* data, uint32_t n);
    void on_closed();

    buffer_destination_type& consumer_;
    tvx_quic::stream_type stream_;
    std::shared_ptr<details::receiver_impl_type> receiver_;
    std::shared_ptr<details::server_impl_type> server_;
    stream_key key_;
    uint32_t port_ = 0;
    uint32_t length_ = 0;
    uint32_t length_bytes_ = 0;
    bool accepted_ = false;
    uint32_t max_message_size_;
};

}  // namespace ZAV_quic
