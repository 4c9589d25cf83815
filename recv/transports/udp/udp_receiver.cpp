#include "recv/transports/udp/udp_receiver.h"

#include "recv/runtime/log/log.h"
#include "recv/runtime/log/thread_name.h"
#include "recv/runtime/net/adapter_selection.h"
#include "recv/runtime/net/get_network_adapters.h"
#include "recv/runtime/scramble/scramble_keyed.h"
#include "recv/transports/udp/datagram_format.h"
#include "recv/transports/udp/udp_datagram_pool.h"

#include <asio/bind_executor.hpp>
#include <asio/ip/multicast.hpp>

#include <chrono>
#include <cstring>
#include <exception>

namespace ZAV_multicast::receive {

namespace Z = Zurudezave::ZAV::Zivurav;
using asio::ip::udp;

namespace {
constexpr int socket_receive_buffer = 2097152;
constexpr auto idle_timeout = std::chrono::milliseconds(500);
constexpr auto stop_retry = std::chrono::milliseconds(250);
constexpr const char* log_tag = "zav:udp";

bool is_multicast(const asio::ip::address& a)
{
    return a.is_v4() ? a.to_v4().is_multicast() : a.to_v6().is_multicast();
}
}  // namespace

zivurav::pool_user::pool_user() { Z::udp_datagram_pool().add_user(); }
zivurav::pool_user::~pool_user() { Z::udp_datagram_pool().remove_user(); }

zivurav::receive_slots::~receive_slots()
{
    for (receive_slot& s : slots) Z::free_datagram_buffer(s.buffer);
}

zivurav::zivurav(const settings& settings, buffer_destination_t& consumer)
    : io_(2),
      settings_(settings),
      multicast_(is_multicast(settings.address)),
      stream_id_(settings.stream_id),
      port_(settings.port),
      window_(consumer)
{
    if (multicast_) {
        if (!open_multicast()) sockets_.clear();
    } else {
        open_unicast();
    }
    if (sockets_.empty()) return;

    slots_.slots.resize(sockets_.size() * 2);
    for (receive_slot& s : slots_.slots) {
        s.buffer = Z::alloc_datagram_buffer();
        if (!s.buffer) {
            close_sockets();
            return;
        }
    }
    for (unsigned k = 0; k < slots_.slots.size(); ++k) post_receive(k);

    try {
        decode_thread_ = std::thread([this] { decode_main(); });
    } catch (...) {
        // The members go without the destructor's ordering: end the io
        // threads before the sockets they serve.
        io_.stop();
        close_sockets();
        throw;
    }
    open_failed_ = false;
}

bool zivurav::open_multicast()
{
    auto entry = std::make_unique<socket_entry>(io_.context());
    udp::socket& s = entry->socket;
    s.open(udp::v4());  // throws "open"
    std::error_code ec;
    s.set_option(asio::socket_base::reuse_address(true), ec);
    if (ec) return false;
    s.bind(udp::endpoint(asio::ip::address_v4::any(), settings_.port), ec);
    if (ec) return false;
    std::error_code ignored;
    s.set_option(asio::socket_base::receive_buffer_size(socket_receive_buffer), ignored);
    // Only an IPv4 group can be joined on this IPv4 socket.
    if (!settings_.address.is_v4()) return false;
    s.set_option(asio::ip::multicast::join_group(settings_.address.to_v4(), asio::ip::address_v4::any()), ec);
    if (ec) return false;
    port_ = s.local_endpoint(ec).port();
    if (ec) return false;
    sockets_.push_back(std::move(entry));
    return true;
}

void zivurav::open_unicast()
{
    std::vector<Z::network_adapter> adapters = Z::get_network_adapters();
    if (!settings_.allowed_subnets.empty()) adapters = Z::filter_adapters_by_subnet(adapters, settings_.allowed_subnets);
    adapters = Z::select_network_adapters(adapters);
    if (Z::has_shared_mac(adapters) || adapters.size() <= 1) {
        Z::network_adapter any;
        any.address = asio::ip::address_v4::any();
        any.netmask = asio::ip::address_v4::any();
        any.receive_speed = any.transmit_speed = 125000000u;
        adapters.assign(1, any);
    } else {
        adapters.insert(adapters.begin(), Z::network_adapter::loopback());
    }

    for (std::size_t i = 0; i < adapters.size(); ++i) {
        if (!adapters[i].address.is_v4()) continue;
        auto entry = std::make_unique<socket_entry>(io_.context());
        udp::socket& s = entry->socket;
        s.open(udp::v4());  // throws "open"
        std::error_code ignored;
        s.set_option(asio::socket_base::receive_buffer_size(socket_receive_buffer), ignored);
        std::error_code ec;
        s.bind(udp::endpoint(adapters[i].address, port_), ec);
        if (ec) {
            if (i == 0) return;  // the port is taken: the owner tries another
            continue;
        }
        if (port_ == 0) {
            port_ = s.local_endpoint(ec).port();
            if (ec) return;
        }
        sockets_.push_back(std::move(entry));
    }
}

std::vector<udp::endpoint> zivurav::local_endpoints() const
{
    std::vector<udp::endpoint> out;
    for (const auto& e : sockets_) {
        std::error_code ec;
        udp::endpoint ep = e->socket.local_endpoint(ec);
        if (!ec) out.push_back(ep);
    }
    return out;
}

void zivurav::post_receive(unsigned k)
{
    receive_slot& slot = slots_.slots[k];
    socket_entry& entry = *sockets_[k / 2];
    entry.socket.async_receive_from(asio::buffer(slot.buffer + datagram_offset, max_datagram_bytes), slot.sender,
                                    asio::bind_executor(entry.strand, [this, k](const std::error_code& e, std::size_t n) {
                                        on_receive(k, e, n);
                                    }));
}

void zivurav::on_receive(unsigned k, const std::error_code& error, std::size_t bytes)
{
    receive_slot& slot = slots_.slots[k];
    if (error) {
        // Closing at destruction cancels; nothing more is posted then. Other
        // errors (a port-unreachable report caused by a control reply sent
        // earlier) concern one datagram only: keep receiving.
        if (error == asio::error::operation_aborted || !sockets_[k / 2]->socket.is_open()) return;
        post_receive(k);
        return;
    }
    if (accept_received_datagram(slot.buffer, bytes, stream_id_)) {
        std::memset(slot.buffer + sender_address_offset, 0, sender_address_bytes);
        std::memcpy(slot.buffer + sender_address_offset, slot.sender.data(),
                    std::min<std::size_t>(slot.sender.size(), sender_address_bytes));
        if (queue_.push(slot.buffer)) {
            semaphore_.signal();
            slot.buffer = Z::alloc_datagram_buffer();
            if (!slot.buffer) {
                Z::log_printf(log_tag, "Out of datagram buffers; a receive stops.");
                return;
            }
        }
    }
    post_receive(k);
}

void zivurav::decode_main()
{
    Z::set_thread_name("zav:udp-dec");
    for (;;) {
        bool paused = false;
        if (!semaphore_.wait_for(idle_timeout)) {
            // A pause: every partly received group is stale.
            window_.reset_groups(window_.window_base());
            semaphore_.wait();
            paused = true;
        }
        std::uint8_t* buffer = nullptr;
        // A signal follows a completed push, but an earlier entry may still
        // be in the middle of its own push.
        while (!queue_.pop(buffer)) std::this_thread::yield();

        if (!buffer) {
            while (queue_.pop(buffer)) Z::free_datagram_buffer(buffer);
            window_.reset_groups(0);
            return;
        }
        if (paused && buffer_kind(buffer) <= kind_control) {
            // Its group becomes the eighth of the window, so earlier groups of
            // its message can still arrive.
            window_.reset_groups(static_cast<std::uint16_t>((buffer_sequence(buffer) & 0xFFF0) - 112));
        }
        try {
            dispatch(buffer);
        } catch (const std::exception& e) {
            Z::log_printf(log_tag, "Consumer failed: %s", e.what());
        } catch (...) {
            Z::log_printf(log_tag, "Consumer failed.");
        }
    }
}

void zivurav::dispatch(std::uint8_t* buffer)
{
    const std::uint8_t kind = buffer_kind(buffer);
    if (kind <= (kind_first | kind_last)) {
        window_.assemble_datagram(buffer);
        return;
    }
    // Control datagrams are answered; any other kind is not ours and goes.
    if (kind == kind_control) send_control_reply(buffer);
    Z::free_datagram_buffer(buffer);
}

void zivurav::send_control_reply(const std::uint8_t* buffer)
{
    udp::endpoint to;
    sockaddr_storage address{};
    std::memcpy(&address, buffer + sender_address_offset, sender_address_bytes);
    const std::size_t length = address.ss_family == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
    if (address.ss_family != AF_INET && address.ss_family != AF_INET6) return;
    std::memcpy(to.data(), &address, length);
    to.resize(length);

    std::uint8_t reply[datagram_header_bytes];
    store_u16(reply, control_reply_sequence);
    reply[2] = kind_control;
    store_u32(reply + 3, stream_id_);
    Z::scramble_keyed(reply, sizeof reply, to.port());
    std::lock_guard<std::mutex> lock(reply_mutex_);
    for (const auto& e : sockets_) {
        if (!e->socket.is_open()) continue;
        std::error_code ignored;
        e->socket.send_to(asio::buffer(reply), to, 0, ignored);
    }
}

void zivurav::close_sockets()
{
    std::lock_guard<std::mutex> lock(reply_mutex_);
    for (const auto& e : sockets_) {
        std::error_code ignored;
        if (multicast_ && settings_.address.is_v4())
            e->socket.set_option(
                asio::ip::multicast::leave_group(settings_.address.to_v4(), asio::ip::address_v4::any()), ignored);
        e->socket.shutdown(asio::socket_base::shutdown_both, ignored);
        e->socket.close(ignored);
    }
}

zivurav::~zivurav()
{
    io_.stop();
    close_sockets();
    if (decode_thread_.joinable()) {
        while (!queue_.push(nullptr)) std::this_thread::sleep_for(stop_retry);
        semaphore_.signal();
        decode_thread_.join();
    }
    // Groups and receive buffers go back before this receiver counts itself
    // out, so that the last one out leaves the pool empty.
    window_.reset_groups(0);
    for (receive_slot& s : slots_.slots) {
        Z::free_datagram_buffer(s.buffer);
        s.buffer = nullptr;
    }
}

}  // namespace ZAV_multicast::receive
