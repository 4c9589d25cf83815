#pragma once
// The native connection to one source: its control connection, the queue of
// what the source sent, the outgoing messages, and the client thread that
// does all of the connection's work and makes every application callback.
#include "include/zav_recv.h"
#include "recv/receiver/control_socket.h"
#include "recv/receiver/receiver_event.h"
#include "recv/receiver/receiver_thread.h"
#include "recv/receiver/video_delivery.h"
#include "recv/receiver/intake/intake_handlers.h"
#include "recv/receiver/intake/message_intake.h"
#include "recv/runtime/log/logger.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Zurudezave::ZAV::Zivurav {

struct source_finder;

struct failover_record {
    int32_t depth = -1;
    std::string name;
    std::string address;
};

class zivurav_client final : private control_stream_sink, private intake_handlers {
public:
    // Messages waiting for the client thread; post fails beyond this.
    static constexpr std::size_t outgoing_slots = 64;
    // Control-stream blocks queued for the client thread at most; the receive
    // thread waits beyond it, so TCP holds the source back (4 MiB).
    static constexpr std::size_t max_queued_blocks = 64;
    // Largest outgoing text accepted (a stream request, an application's XML).
    static constexpr std::size_t max_outgoing_text = 64 * 1024;
    static constexpr std::size_t client_stack_bytes = 1024 * 1024;
    static constexpr int max_failover_depth = 8;

    zivurav_client(const char* source_name, const char* source_address, uint32_t ipv4_override,
                   ::ZAV_recv_callbacks* callbacks, source_finder* finder, const char* receiver_name,
                   const failover_record* failover, int32_t option, std::shared_ptr<logger> log);
    ~zivurav_client();  // stops and frees everything
    zivurav_client(const zivurav_client&) = delete;
    zivurav_client& operator=(const zivurav_client&) = delete;

    // Ends the client thread; safe when it has already ended.
    void stop();
    void wake() { wake_event_.set(); }

    // Any thread. False when the ring is full or the text too long.
    bool post_outgoing(const char* text, int64_t timecode, bool local);

    // For tests and log lines.
    const std::string& identify_message() const { return identify_message_; }
    int message_version() const { return message_version_.load(); }
    // The control connection is up and the version message went out.
    bool connected() const { return connected_.load(); }
    uint32_t source_ipv4() const { return source_ipv4_; }
    uint16_t source_port() const { return source_port_; }
    int failover_depth() const { return failover_depth_; }

private:
    struct outgoing_entry {
        std::string text;
        int64_t timecode = 0;
        bool local = false;
    };

    // control_stream_sink, on the receive thread.
    uint8_t* control_block() override;
    void control_received(uint8_t* block, std::size_t length) override;
    void control_failed() override;

    void client_thread();
    bool resolve();
    void parse_address(const std::string& text, bool substitute);
    std::unique_ptr<control_socket> connect();
    void connect_and_announce();
    void disconnect();
    bool send_message(const std::string& text, int64_t timecode, int version);
    void drain_outgoing();
    void process_received();
    // intake_handlers, on the client thread.
    void video(message_view& message, bool from_multicast) override;
    void audio(message_view& message) override;
    void metadata(message_view& message) override;
    void keep_first_transport(e_message_kind kind, e_source_type source) override;
    void report_connection(bool connected);

    std::string source_name_;
    std::string source_address_text_;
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

    std::mutex outgoing_lock_;
    std::deque<outgoing_entry> outgoing_;

    std::unique_ptr<control_socket> socket_;
    std::atomic<int> message_version_{1};
    std::atomic<bool> connected_{false};
    std::atomic<bool> stop_flag_{false};
    receiver_event stop_event_{true};
    receiver_event wake_event_{false};
    int connect_event_ = -1;  // eventfd: a stop ends a pending connect

    std::mutex queue_lock_;
    std::condition_variable queue_space_;
    std::deque<std::pair<std::unique_ptr<uint8_t[]>, std::size_t>> incoming_;
    std::vector<std::unique_ptr<uint8_t[]>> spare_blocks_;

    message_intake intake_;
    video_delivery video_;
    receiver_thread thread_;
};

}  // namespace Zurudezave::ZAV::Zivurav
