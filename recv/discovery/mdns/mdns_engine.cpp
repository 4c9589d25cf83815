#include "recv/discovery/mdns/mdns_engine.h"

#include "recv/discovery/mdns/mdns_clock.h"
#include "recv/runtime/log/log.h"
#include "recv/runtime/memory/block_pool.h"
#include "recv/runtime/util/thread_priority.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>

namespace Zurudezave::ZAV::Zivurav {

namespace {

using Plugins::Lib::memory::block_pool;

// The engine's datagram copies: 32 KiB blocks, recycled.
block_pool& mdns_datagram_pool()
{
    static block_pool pool;
    return pool;
}

constexpr uint16_t mdns_port = 5353;
constexpr uint32_t pending_age_ms = 150;
constexpr uint32_t housekeeping_ms = 10;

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
    while (!stop_.load()) {
        pollfd fds[2] = {{stop_event_, POLLIN, 0}, {receive_socket_, POLLIN, 0}};
        const int ready = ::poll(fds, receive_socket_ >= 0 ? 2 : 1, 1000);
        if (stop_.load()) break;
        if (ready > 0 && (fds[1].revents & POLLIN)) {
            // Drain what is there, one datagram per block; the worker parses.
            for (int n = 0; n < 64; ++n) {
                uint8_t* block = static_cast<uint8_t*>(mdns_datagram_pool().alloc(block_size, 8));
                if (!block) break;
                sockaddr_in from{};
                socklen_t from_len = sizeof from;
                const ssize_t got = ::recvfrom(receive_socket_, block, block_size, MSG_DONTWAIT,
                                               reinterpret_cast<sockaddr*>(&from), &from_len);
                if (got < 1) {
                    mdns_datagram_pool().free(block);
                    if (got < 0) break;
                    continue;  // an empty datagram; the next one is served
                }
                auto* d = new received_datagram{block, int(got), from.sin_addr.s_addr};
                if (queue_.enqueue(d)) queue_ready_.release();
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

void mdns_engine::handle_datagram(const received_datagram& d, std::vector<std::unique_ptr<mdns_message>>& pending,
                                  response_cache& cache)
{
    const uint8_t* bytes = d.block;
    const std::size_t length = std::size_t(d.length);
    if (!mdns_header_acceptable(bytes, length)) return;

    auto fresh = std::make_unique<mdns_message>();
    fresh->source = d.sender;
    fresh->parse(bytes, length);
    if (fresh->is_service_response()) cache.offer(*fresh, mdns_now_ms());

    const uint16_t flags = uint16_t(bytes[2] << 8 | bytes[3]);
    const bool response = (flags & 0x8000) != 0 && (flags & 0x0400) != 0;
    for (auto& p : pending) {
        if (p->source != d.sender) continue;
        const bool continues = response ? (p->flags & 0x8000) != 0
                                        : (flags & 0x8000) == 0 && (p->flags & 0x8000) == 0 && (p->flags & 0x0200) != 0;
        if (!continues) continue;
        p->parse(bytes, length);
        return;
    }
    if (pending.size() >= max_pending) {
        log_printf("mDNS", "Too many messages being assembled, datagram dropped.");
        return;
    }
    // The fresh message is exactly the new pending one.
    pending.push_back(std::move(fresh));
}

void mdns_engine::worker_loop()
{
    set_thread_priority_level(-25);
    std::vector<std::unique_ptr<mdns_message>> pending;
    response_cache cache;
    uint32_t wait = 1;
    uint32_t last_housekeeping = mdns_now_ms();
    uint32_t seen_generation = generation_.load();
    while (!worker_stop_.load()) {
        bool signalled = queue_ready_.try_acquire();
        if (!signalled && wait != 0) signalled = queue_ready_.try_acquire_for(std::chrono::milliseconds(wait));
        received_datagram* d = nullptr;
        const bool got = signalled && queue_.dequeue(d);
        uint32_t next;
        if (got) {
            if (!d) break;
            if (!stop_.load()) handle_datagram(*d, pending, cache);
            free_datagram(d);
            next = 1;
        } else {
            if (worker_stop_.load()) break;
            next = dispatch(nullptr);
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
            for (const auto& m : cache.snapshot()) dispatch(m.get());
        }
        for (auto it = pending.begin(); it != pending.end();) {
            if (now - (*it)->received > pending_age_ms) {
                dispatch(it->get());
                it = pending.erase(it);
            } else {
                ++it;
            }
        }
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
