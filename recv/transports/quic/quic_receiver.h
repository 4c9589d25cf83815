#pragma once
// The receiving end of the QUIC data transport. One process-wide listener
// accepts every sender's connections; a sender reaches one receiver by
// opening a stream that starts with the receiver's 16-byte key, followed by
// messages, each a 32-bit little-endian length and that many bytes.
#include "recv/transports/quic/quic_stream_key.h"
#include "recv/transports/quic/wrapper/stream.h"

#include <atomic>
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
std::shared_ptr<server_impl_type> get_server();
// Drops the process-wide server; it goes with the last receiver holding it.
void release_server();
// The listener's port, 0 when there is none (for the owner and for tests).
uint16_t server_port(const server_impl_type& server);

// The stream dispatcher: reads the key of each new stream and hands the
// stream to the receiver registered under it.
class receiver_type {
public:
    struct stream_incoming_type {
        tvx_quic::stream_type stream;
        uint32_t received = 0;
        stream_key key{};
        bool refused = false;  // shut down for an unknown key; the rest is dropped
    };
    using stream_handler = std::function<void(tvx_quic::stream_type&)>;

    void on_stream(tvx_quic::stream_type& stream);
    uint32_t on_incoming_data(const std::shared_ptr<stream_incoming_type>& record, const uint8_t* data, uint32_t n);
    void on_incoming_closed(const std::shared_ptr<stream_incoming_type>& record);

    // Registers a handler unless the key is taken; true when registered.
    bool register_key(const stream_key& key, const void* owner, stream_handler handler);
    // Erases the key's entry only when `owner` registered it.
    void unregister_key(const stream_key& key, const void* owner);

protected:
    struct registration {
        const void* owner;
        stream_handler handler;
    };
    std::mutex mutex_;
    std::map<stream_key, registration, stream_key_less> registry_;
    std::list<std::shared_ptr<stream_incoming_type>> pending_;
};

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
    bool skipping_ = false;  // inside a message nobody takes
    uint32_t max_message_size_;
};

}  // namespace ZAV_quic
