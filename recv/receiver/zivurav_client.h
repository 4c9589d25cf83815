#pragma once
// The native connection to one source: its control connection, its stream
// transports, the queue of what the source sent, the outgoing messages, and
// the client thread that does all of the connection's work and makes every
// application callback.
#include "include/zav_recv.h"
#include "recv/receiver/audio_delivery.h"
#include "recv/receiver/control_socket.h"
#include "recv/receiver/receiver_event.h"
#include "recv/receiver/receiver_thread.h"
#include "recv/receiver/video_delivery.h"
#include "recv/receiver/video_state.h"
#include "recv/receiver/intake/intake_handlers.h"
#include "recv/receiver/intake/message_intake.h"
#include "recv/receiver/network/multicast_detection.h"
#include "recv/receiver/outgoing/outgoing_ring.h"
#include "recv/receiver/outgoing/outgoing_target.h"
#include "recv/receiver/transports/received_buffer_pools.h"
#include "recv/receiver/transports/received_buffer_queue.h"
#include "runtime/log/logger.h"
#include "runtime/net/subnet_filter.h"

#include <asio/ip/udp.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Zurudezave::ZAV::Zivurav {

struct source_finder;
class zav_recv_wrapper;
class zav_udp_connection;
class zav_tcp_connection;
class zav_quic_connection;

struct failover_record {
    int32_t depth = -1;
    std::string name;
    std::string address;
};

class zivurav_client final : private control_stream_sink,
                             private received_buffer_queue,
                             private intake_handlers,
                             private outgoing_target {
public:
    // Largest outgoing text accepted (a stream request, an application's
    // XML), so the 64 ring slots hold at most 4 MiB.
    static constexpr std::size_t max_outgoing_text = 64 * 1024;
    // More queued records than this make a producer wait once, briefly.
    static constexpr std::size_t queue_pressure_records = 10;
    static constexpr uint32_t producer_wait_ms = 250;
    static constexpr std::size_t client_stack_bytes = 1024 * 1024;
    // How long the client thread waits awake for a record a producer said is
    // coming (received_buffer_queue::due_bytes of it arrive in well under
    // this on a fast link; on a slow one the thread sleeps again after it).
    static constexpr std::chrono::microseconds handoff_spin{250};
    // A due message is pulled into the client thread's cache up to this
    // length: what fits beside the application's buffer in a core's cache.
    static constexpr std::size_t warm_limit_bytes = 512 * 1024;
    static constexpr int max_failover_depth = 8;
    // Connection attempts to the source start at most this often, also
    // against a source that accepts and drops every connection at once; a
    // connection that was up longer is tried again after the short pause.
    static constexpr std::chrono::milliseconds reconnect_interval{2000};
    static constexpr std::chrono::milliseconds reconnect_pause{150};
    // Video or audio over the control connection this soon after a stream
    // request offered transports for it was sent before the source could
    // read the offer: it is delivered and leaves the offered transports
    // open. Later, it means the source keeps the stream there, and they go.
    static constexpr std::chrono::milliseconds offer_grace{2000};
    using video_state = Zivurav::video_state;

    zivurav_client(const char* source_name, const char* source_address, uint32_t ipv4_override,
                   ::ZAV_recv_callbacks* callbacks, source_finder* finder, const char* receiver_name,
                   const failover_record* failover, int32_t option, std::shared_ptr<logger> log);
    ~zivurav_client();  // stops and frees everything
    zivurav_client(const zivurav_client&) = delete;
    zivurav_client& operator=(const zivurav_client&) = delete;

    // Ends the client thread; safe when it has already ended.
    void stop();
    void wake() { wake_event_.set(); }

    // Any thread. False while disconnected, when the ring is full or the
    // text too long.
    bool post_outgoing(const char* text, int64_t timecode, bool local);

    // For tests and log lines.
    const std::string& identify_message() const { return identify_message_; }
    int message_version() const { return message_version_.load(); }
    // The control connection is up and the version message went out.
    bool connected() const { return connected_.load(); }
    uint32_t source_ipv4() const { return source_ipv4_; }
    uint16_t source_port() const { return source_port_; }
    int failover_depth() const { return failover_depth_; }
    // The failover or routing receiver's instance, null when none (tests).
    zav_recv_wrapper* nested_receiver() const { return nested_receiver_.load(); }
    bool multicast_allowed() const { return multicast_allowed_.load(); }
    const std::vector<allowed_subnet>& allowed_local_addresses() const { return allowed_local_; }

private:
    // A stream receiver with the endpoint and id it was made for.
    template <class Connection>
    struct transport_slot {
        std::unique_ptr<Connection> receiver;
        asio::ip::udp::endpoint endpoint{asio::ip::address_v4::any(), 0};
        std::string id;
    };

    // control_stream_sink, on the receive thread.
    bool control_block(received_buffer& record) override;
    bool control_message_block(received_buffer& record, std::uint64_t length) override;
    void control_unused(received_buffer& record) override;
    void control_received(received_buffer& record) override;
    void control_failed() override;
    void control_due(const std::uint8_t* data, std::size_t filled) override { message_due(data, filled); }

    // received_buffer_queue, on the producers' threads.
    bool allocate_received_buffer(received_buffer& record, e_source_type source_type, uint32_t length) override;
    void queue_received_buffer(received_buffer& record, uint32_t wait_ms) override;
    void return_buffer(received_buffer& record) override;
    const char* source_name() const override { return source_name_.c_str(); }
    void message_due(const std::uint8_t* data, std::size_t filled) override;
    // On the client thread while it waits awake: prefetches a part of what
    // has arrived of the message that is due.
    void warm_due_message();
    received_buffer_queue& queue() { return *this; }

    // outgoing_target, on the client thread.
    transport_switches switches() override;
    bool has_nested_receiver() override { return nested_receiver_ != nullptr; }
    bool forward_to_nested(const std::string& text, int64_t timecode) override;
    bool send(const std::string& text, int64_t timecode) override;
    decoder_preferences& preferences() override { return preferences_; }
    void lock_streams() override { stream_lock_.lock(); }
    void unlock_streams() override { stream_lock_.unlock(); }
    void set_quality_timestamp(int64_t timestamp) override { quality_timestamp_ = timestamp; }
    int32_t multicast_quality() override { return multicast_quality_; }
    void set_multicast_quality(int32_t quality) override { multicast_quality_ = quality; }
    bool has_multicast(e_multicast_group group) override;
    bool multicast_endpoint_known(e_multicast_group group) override;
    void open_multicast(e_multicast_group group) override;
    void close_multicast(e_multicast_group group) override;
    std::optional<uint16_t> open_transport(e_stream stream, e_transport transport) override;
    void close_transport(e_stream stream, e_transport transport) override;
    std::string stream_id(e_stream stream, e_transport transport) override;
    void set_wanted(e_stream stream, bool wanted) override;

    // intake_handlers, on the client thread.
    void video(message_view& message, bool from_multicast) override;
    void audio(message_view& message) override;
    void metadata(message_view& message) override;
    void keep_first_transport(e_message_kind kind, e_source_type source) override;

    void client_thread();
    // Drops the control connection and everything it fed, then looks the
    // source up and connects again; without success it may start a failover
    // receiver. True when connected.
    bool reconnect();
    // The source's steering texts (metadata it sends to its receivers).
    void handle_multicast(const std::string& text);
    void handle_failover(const std::string& text);
    void handle_routing(const std::string& text);
    // The failover or routing receiver, made through the receive service
    // with the given callbacks; this connection's own delivery is muted
    // while it exists.
    void create_nested(const std::string& name, const std::string& address, int32_t option,
                       const failover_record& record);
    void destroy_nested();
    bool resolve();
    void parse_address(const std::string& text, bool substitute);
    std::unique_ptr<control_socket> connect();
    // Sends the version exchange on a new control connection and reports it.
    void announce();
    void drop_transports(bool udp, bool tcp, bool quic);
    void flush_queue();
    bool send_message(const std::string& text, int64_t timecode, int version);
    void drain_outgoing();
    void process_received();
    void report_connection(bool connected);
    void set_priority(int level);
    void build_decoder_states();
    void stamp_multicast_quality(::video_frame_info& info);

    std::string source_name_;
    std::string source_address_text_;
    // Given a host and port without a name: always tried at that address,
    // and looked up in discovery only when another lookup started it.
    bool address_alone_ = false;
    uint32_t source_ipv4_ = 0;  // network order
    uint16_t source_port_ = 0;
    uint32_t local_bind_ = 0;
    std::string receiver_name_;
    std::string identify_message_;
    int32_t option_;
    ::ZAV_recv_callbacks* given_callbacks_;
    ::ZAV_recv_callbacks* current_callbacks_;
    source_finder* finder_;
    std::string failover_name_, failover_address_;
    int32_t failover_depth_;
    std::shared_ptr<logger> logger_;
    std::shared_ptr<multicast_detection> network_;
    std::vector<allowed_subnet> allowed_local_;

    // The configuration's receive switches, taken once.
    bool udp_enabled_ = false, udp_loopback_ = false;
    bool tcp_enabled_ = false, tcp_loopback_ = false;
    bool quic_enabled_ = false, quic_loopback_ = false;
    std::atomic<bool> multicast_allowed_{false};

    // Blocks come from here; everything below that holds blocks goes first.
    received_buffer_pools pools_;

    std::mutex stream_lock_;  // every transport slot, the multicast state, the quality timestamp
    int64_t quality_timestamp_ = 0;
    int32_t multicast_quality_ = 1;
    transport_slot<zav_udp_connection> multicast_[3];  // video low, video high, audio
    transport_slot<zav_udp_connection> udp_[2];        // video, audio
    transport_slot<zav_tcp_connection> tcp_[2];
    transport_slot<zav_quic_connection> quic_[2];
    bool wanted_[2] = {false, false};
    // When a stream request last offered unicast transports for the stream.
    std::chrono::steady_clock::time_point offered_at_[2]{};

    decoder_preferences preferences_;
    // The client thread's own: built when it starts and again after the
    // decoder preferences change.
    std::unique_ptr<video_state> video_state_;
    std::unique_ptr<audio_state> audio_state_;
    outgoing_ring ring_;
    // The failover or routing receiver, and what it is for.
    // Written by the client thread alone; atomic for the tests that look.
    std::atomic<zav_recv_wrapper*> nested_receiver_{nullptr};
    bool failover_active_ = false;
    std::string routing_name_;

    std::unique_ptr<control_socket> socket_;
    std::atomic<int> message_version_{1};
    std::atomic<bool> connected_{false};
    std::atomic<bool> stop_flag_{false};
    std::atomic<bool> long_gop_transport_{false};
    int priority_ = 0;
    std::chrono::steady_clock::time_point last_connect_attempt_{};
    receiver_event stop_event_{true};
    receiver_event wake_event_{false};
    int connect_event_ = -1;  // eventfd: a stop ends a pending connect

    // The message that is due (message_due): where, and how much is in.
    std::atomic<const std::uint8_t*> due_data_{nullptr};
    std::atomic<std::size_t> due_filled_{0};
    std::atomic<std::uint64_t> due_generation_{0};  // one more for each due message
    // Client thread: the due message it warms, and how far.
    std::uint64_t warming_ = 0;
    std::size_t warmed_ = 0;
    std::mutex queue_lock_;
    std::condition_variable queue_space_;
    // Vectors keep their room from batch to batch, so a steady stream
    // queues without heap calls.
    std::vector<received_buffer> incoming_;
    std::vector<received_buffer> processing_;

    message_intake intake_;
    video_delivery video_;
    audio_delivery audio_;
    receiver_thread thread_;
};

}  // namespace Zurudezave::ZAV::Zivurav
