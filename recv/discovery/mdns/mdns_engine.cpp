#include "recv/discovery/mdns/mdns_engine.h"

#include "recv/discovery/mdns/mdns_clock.h"
#include "recv/discovery/mdns/mdns_footprint.h"
#include "runtime/log/log.h"
#include "runtime/memory/block_pool.h"
#include "runtime/util/thread_priority.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <new>

namespace Zurudezave::ZAV::Zivurav {

namespace {

using Plugins::Lib::memory::block_pool;

// The engine's datagram copies, recycled.
block_pool& mdns_datagram_pool()
{
    static block_pool pool;
    return pool;
}

constexpr uint16_t mdns_port = 5353;
constexpr uint32_t pending_age_ms = 150;
constexpr uint32_t housekeeping_ms = 10;

// What a queued datagram costs: its copy and its record, with their headers.
std::size_t queued_cost(std::size_t length)
{
    return heap_block(length) + heap_block(sizeof(received_datagram));
}

struct process_state {
    std::mutex mutex;
    int references = 0;
    mdns_engine* engine = nullptr;
    mdns_adapter_source adapters;
    mdns_gateway_probe probe;
};

process_state& state()
{
    static process_state s;
    return s;
}

int open_receive_socket()
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    const int buffer = 0x100000, on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_ANY);
    at.sin_port = htons(mdns_port);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&at), sizeof at) != 0) {
        ::close(fd);
        return -1;
    }
    const unsigned char loop = 1;
    ::setsockopt(fd, IPPROTO_IP, IP_MULTICAST_LOOP, &loop, sizeof loop);
    // Only the groups this socket joined on the engine's own interfaces:
    // by default a socket bound to any address also gets the datagrams of
    // groups that other sockets of the machine joined, on interfaces the
    // engine was never told to use.
    const int all = 0;
    ::setsockopt(fd, IPPROTO_IP, IP_MULTICAST_ALL, &all, sizeof all);
    timeval tv{0, 100000};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    return fd;
}

}  // namespace

mdns_engine::mdns_engine(mdns_adapter_source adapters, mdns_gateway_probe probe)
    : interfaces_(adapters ? std::move(adapters) : mdns_adapter_source(system_mdns_adapters),
                  probe ? std::move(probe) : mdns_gateway_probe(icmp_gateway_probe))
{
    mdns_datagram_pool().add_user();
    receive_buffer_.reset(new uint8_t[block_size]);
    stop_event_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    receive_socket_ = open_receive_socket();
    interfaces_.scan(receive_socket_, nullptr, stop_);
    receive_thread_ = std::thread([this] { receive_loop(); });
    worker_thread_ = std::thread([this] { worker_loop(); });
}

mdns_engine::~mdns_engine()
{
    stop();
    mdns_datagram_pool().remove_user();
}

void mdns_engine::stop()
{
    stop_.store(true);
    if (stop_event_ >= 0) {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t w = ::write(stop_event_, &one, sizeof one);
    }
    // Both threads wait at most a second at a time and look at their stop
    // signals after every wait, so joining ends; nothing is killed.
    if (receive_thread_.joinable()) receive_thread_.join();
    worker_stop_.store(true);
    queue_ready_.release();
    if (worker_thread_.joinable()) worker_thread_.join();
    interfaces_.close_all();
    if (receive_socket_ >= 0) {
        ::shutdown(receive_socket_, SHUT_RDWR);
        ::close(receive_socket_);
        receive_socket_ = -1;
    }
    received_datagram* d = nullptr;
    while (queue_.dequeue(d)) free_datagram(d);
    if (stop_event_ >= 0) {
        ::close(stop_event_);
        stop_event_ = -1;
    }
}

void mdns_engine::free_datagram(received_datagram* d)
{
    if (!d) return;
    mdns_datagram_pool().free(d->block);
    delete d;
}

void mdns_engine::add_listener(listener* l)
{
    registering_.fetch_add(1);
    {
        std::lock_guard<std::mutex> lock(listeners_mutex_);
        const auto slot = std::find(listeners_.begin(), listeners_.end(), nullptr);
        if (slot != listeners_.end()) *slot = l;
        else listeners_.push_back(l);
        registering_.fetch_sub(1);
    }
    listeners_cv_.notify_all();
    generation_.fetch_add(1);
}

void mdns_engine::remove_listener(listener* l)
{
    registering_.fetch_add(1);
    {
        std::lock_guard<std::mutex> lock(listeners_mutex_);
        std::replace(listeners_.begin(), listeners_.end(), l, static_cast<listener*>(nullptr));
        registering_.fetch_sub(1);
    }
    listeners_cv_.notify_all();
}

uint32_t mdns_engine::dispatch(const mdns_message* m)
{
    std::unique_lock<std::mutex> lock(listeners_mutex_);
    uint32_t result = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < listeners_.size(); ++i) {
        // A registration waiting for the lock goes first.
        listeners_cv_.wait(lock, [this] { return registering_.load() == 0; });
        if (i >= listeners_.size() || !listeners_[i]) continue;
        result = std::min(result, listeners_[i]->on_message(m));
    }
    return result;
}

void mdns_engine::receive_loop()
{
    uint32_t last_check = mdns_now_ms();
    uint8_t* const buffer = receive_buffer_.get();
    while (!stop_.load()) {
        pollfd fds[2] = {{stop_event_, POLLIN, 0}, {receive_socket_, POLLIN, 0}};
        const int ready = ::poll(fds, receive_socket_ >= 0 ? 2 : 1, 1000);
        if (stop_.load()) break;
        if (ready > 0 && (fds[1].revents & POLLIN)) {
            // Drain what is there; each datagram is copied at its own length
            // and the worker parses it.
            for (int n = 0; n < 64; ++n) {
                sockaddr_in from{};
                socklen_t from_len = sizeof from;
                const ssize_t got = ::recvfrom(receive_socket_, buffer, block_size, MSG_DONTWAIT,
                                               reinterpret_cast<sockaddr*>(&from), &from_len);
                if (got < 0) break;
                if (got == 0) continue;  // an empty datagram; the next one is served
                const std::size_t length = std::size_t(got);
                if (queued_cost(length) > max_queued_bytes - std::min(max_queued_bytes, queue_.bytes()))
                    continue;  // the queue is full in bytes: dropped
                auto* block = static_cast<uint8_t*>(mdns_datagram_pool().alloc(length, 8));
                if (!block) continue;
                std::memcpy(block, buffer, length);
                auto* d = new (std::nothrow) received_datagram{block, int(length), from.sin_addr.s_addr};
                if (!d) {
                    mdns_datagram_pool().free(block);
                    continue;
                }
                if (queue_.enqueue(d, queued_cost(length))) queue_ready_.release();
                else free_datagram(d);
            }
        }
        const uint32_t now = mdns_now_ms();
        if (now - last_check >= 1000) {
            last_check = now;
            bool joined = false;
            interfaces_.scan(receive_socket_, &joined, stop_);
            if (joined) {
                mdns_message changed;
                changed.source = mdns_message::interfaces_changed_source;
                dispatch(&changed);
            }
        }
    }
    // Wakes the worker and ends it.
    if (queue_.enqueue(nullptr)) queue_ready_.release();
}

void mdns_engine::handle_datagram(const received_datagram& d, message_assembly& pending, response_cache& cache)
{
    const uint8_t* bytes = d.block;
    const std::size_t length = std::size_t(d.length);
    if (!mdns_header_acceptable(bytes, length)) return;

    auto fresh = std::make_unique<mdns_message>();
    fresh->source = d.sender;
    std::size_t fresh_bytes = fresh->byte_size();
    // A datagram with a label or a name past the bounds is dropped whole.
    if (fresh->parse(bytes, length, fresh_bytes, max_message_bytes) == mdns_parse::refused) return;
    if (fresh->is_service_response()) cache.offer(*fresh, mdns_now_ms());
    // The fresh message becomes the new pending one when it continues none.
    pending.add(std::move(fresh), fresh_bytes, bytes, length);
}

void mdns_engine::worker_loop()
{
    set_thread_priority_level(-25);
    message_assembly pending;
    response_cache cache;
    uint32_t wait = 1;
    uint32_t last_housekeeping = mdns_now_ms();
    uint32_t seen_generation = generation_.load();
    // Out of memory while parsing or handing on a message: that message is
    // given up and the worker goes on with the next.
    auto guarded = [](auto&& step) {
        try {
            step();
        } catch (const std::bad_alloc&) {
            log_printf("mDNS", "Out of memory, a message was dropped.");
        }
    };
    while (!worker_stop_.load()) {
        bool signalled = queue_ready_.try_acquire();
        if (!signalled && wait != 0) signalled = queue_ready_.try_acquire_for(std::chrono::milliseconds(wait));
        received_datagram* d = nullptr;
        const bool got = signalled && queue_.dequeue(d);
        uint32_t next = 1;
        if (got) {
            if (!d) break;
            if (!stop_.load()) guarded([&] { handle_datagram(*d, pending, cache); });
            free_datagram(d);
        } else {
            if (worker_stop_.load()) break;
            guarded([&] { next = dispatch(nullptr); });
        }

        const uint32_t now = mdns_now_ms();
        const uint32_t since = now - last_housekeeping;
        if (since < housekeeping_ms) {
            wait = std::min(housekeeping_ms - since, next);
            continue;
        }
        last_housekeeping = now;
        const uint32_t generation = generation_.load();
        if (generation != seen_generation) {
            seen_generation = generation;
            // Only this thread touches the cache, and listeners get the
            // messages read-only, so they are replayed in place.
            for (const auto& m : cache.messages()) guarded([&] { dispatch(m.get()); });
        }
        pending.take_older(now, pending_age_ms, [&](const mdns_message& m) { guarded([&] { dispatch(&m); }); });
        cache.expire(now);
        wait = housekeeping_ms;
    }
    received_datagram* d = nullptr;
    while (queue_.dequeue(d)) free_datagram(d);
}

bool mdns_send(const mdns_packet& packet)
{
    process_state& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!s.engine) return false;
    return s.engine->send(packet);
}

bool mdns_engine_running()
{
    process_state& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.engine != nullptr;
}

void set_mdns_engine_sources(mdns_adapter_source adapters, mdns_gateway_probe probe)
{
    process_state& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.adapters = std::move(adapters);
    s.probe = std::move(probe);
}

}  // namespace Zurudezave::ZAV::Zivurav

namespace Zurudezave::ZAV::Utilities::mDNS {


mDNS_interface_desc::mDNS_interface_desc()
{
    auto& s = Zivurav::state();
    std::lock_guard<std::mutex> lock(s.mutex);
    ++s.references;
    if (!s.engine) s.engine = new Zivurav::mdns_engine(s.adapters, s.probe);
}

mDNS_interface_desc::~mDNS_interface_desc()
{
    auto& s = Zivurav::state();
    Zivurav::mdns_engine* last = nullptr;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        if (--s.references == 0) {
            last = s.engine;
            s.engine = nullptr;
        }
    }
    // Stopped outside the lock: the worker may be inside a listener that is
    // sending, and sending takes the same lock.
    delete last;
}

uint32_t mDNS_interface_desc::on_message(const Zivurav::mdns_message*) { return 1; }

namespace {
Zivurav::mdns_engine* current_engine()
{
    auto& s = Zivurav::state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.engine;
}
}  // namespace

void mDNS_interface_desc::register_listener()
{
    if (auto* e = current_engine()) e->add_listener(this);
}

void mDNS_interface_desc::unregister_listener()
{
    if (auto* e = current_engine()) e->remove_listener(this);
}

}  // namespace Zurudezave::ZAV::Utilities::mDNS
