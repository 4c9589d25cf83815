#pragma once
// The library's mDNS engine: the receive socket on 0.0.0.0:5353, the
// interface table, a receive thread that only copies datagrams into a
// lock-free queue, and a worker that checks and parses them, assembles
// messages that span several datagrams, caches service responses and calls
// the listeners. It answers nothing itself; listeners build what is sent.
#include "recv/discovery/mdns/datagram_queue.h"
#include "recv/discovery/mdns/mdns_interface_desc.h"
#include "recv/discovery/mdns/mdns_interface_table.h"
#include "recv/discovery/mdns/message_assembly.h"
#include "recv/discovery/mdns/mdns_message.h"
#include "recv/discovery/mdns/response_cache.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <semaphore>
#include <thread>
#include <vector>

namespace Zurudezave::ZAV::Zivurav {

struct received_datagram {
    uint8_t* block = nullptr;  // a copy of the datagram, length bytes from the datagram pool
    int length = 0;
    uint32_t sender = 0;  // IPv4, network order
};

class mdns_engine {
public:
    using listener = Utilities::mDNS::mDNS_interface_desc;

    // The largest datagram read; each queued one is copied at its own length.
    static constexpr std::size_t block_size = 32768;
    // What the datagram queue may hold while the worker is busy: eight times
    // the receive socket's 1 MiB buffer, so a stall of the worker costs at
    // most that, while thousands of ordinary datagrams still fit.
    static constexpr std::size_t max_queued_bytes = 8u << 20;

    explicit mdns_engine(mdns_adapter_source adapters = system_mdns_adapters,
                         mdns_gateway_probe probe = icmp_gateway_probe);
    ~mdns_engine();  // stops first
    mdns_engine(const mdns_engine&) = delete;
    mdns_engine& operator=(const mdns_engine&) = delete;

    void add_listener(listener* l);
    void remove_listener(listener* l);
    // Calls every listener; the smallest of their results, 0xFFFFFFFF without any.
    uint32_t dispatch(const mdns_message* m);
    bool send(const mdns_packet& packet) { return interfaces_.send(packet); }

    // Ends both threads through the stop flag, event and queue; idempotent.
    void stop();

    bool receiving() const { return receive_socket_ >= 0; }
    std::vector<mdns_interface> interfaces() const { return interfaces_.snapshot(); }

private:
    void receive_loop();
    void worker_loop();
    void handle_datagram(const received_datagram& d, message_assembly& pending, response_cache& cache);
    void free_datagram(received_datagram* d);

    datagram_queue<received_datagram> queue_{max_queued_bytes};
    std::counting_semaphore<0x7FFFFFFF> queue_ready_{0};
    mdns_interface_table interfaces_;
    std::atomic<bool> stop_{false};
    int stop_event_ = -1;  // readable once stop is requested
    int receive_socket_ = -1;
    std::unique_ptr<uint8_t[]> receive_buffer_;  // block_size bytes, read into before the copy

    std::mutex listeners_mutex_;
    std::condition_variable listeners_cv_;
    std::vector<listener*> listeners_;
    std::atomic<int> registering_{0};
    std::atomic<uint32_t> generation_{0};

    std::atomic<bool> worker_stop_{false};
    std::thread receive_thread_;
    std::thread worker_thread_;
};

// Sends the packet on every enabled interface of the library's engine. False
// when no engine exists, else the result of the last send.
bool mdns_send(const mdns_packet& packet);

// Whether the library's engine exists (for the tests of its lifetime).
bool mdns_engine_running();

// The adapter source and gateway probe the next engine is built with; empty
// functions restore the system's. For tests that must not depend on the
// machine's adapters.
void set_mdns_engine_sources(mdns_adapter_source adapters, mdns_gateway_probe probe);

}  // namespace Zurudezave::ZAV::Zivurav
