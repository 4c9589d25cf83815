#include "recv/discovery/mdns/mdns_interface_table.h"

#include "platform/net/adapter_query.h"
#include "recv/discovery/mdns/machine_mutex.h"
#include "recv/discovery/mdns/mdns_clock.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/ip_icmp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

namespace Zurudezave::ZAV::Zivurav {

namespace {

constexpr uint32_t group_address = 0xE00000FBu;  // 224.0.0.251, host order
constexpr uint16_t mdns_port = 5353;

int64_t monotonic_ns()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

uint32_t mask_of(uint8_t prefix)
{
    if (prefix == 0) return 0;
    if (prefix >= 32) return 0xFFFFFFFFu;
    return htonl(0xFFFFFFFFu << (32 - prefix));
}

uint64_t key_of(const std::vector<uint8_t>& mac)
{
    uint64_t k = 0;
    for (std::size_t i = 0; i < 6 && i < mac.size(); ++i) k |= uint64_t(mac[i]) << (8 * i);
    return k;
}

int open_send_socket(uint32_t address)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    const int buffer = 0x100000, on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = address;
    at.sin_port = htons(mdns_port);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&at), sizeof at) != 0) {
        // The entry keeps a socket that cannot send, as a failed bind leaves it.
        ::close(fd);
        return -1;
    }
    in_addr iface{};
    iface.s_addr = address;
    ::setsockopt(fd, IPPROTO_IP, IP_MULTICAST_IF, &iface, sizeof iface);
    const unsigned char loop = 1;
    ::setsockopt(fd, IPPROTO_IP, IP_MULTICAST_LOOP, &loop, sizeof loop);
    return fd;
}

void close_socket(int& fd)
{
    if (fd < 0) return;
    ::shutdown(fd, SHUT_RDWR);
    ::close(fd);
    fd = -1;
}

uint16_t internet_checksum(const uint8_t* p, std::size_t n)
{
    uint32_t sum = 0;
    for (std::size_t i = 0; i + 1 < n; i += 2) sum += uint32_t(p[i] << 8 | p[i + 1]);
    while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
    return uint16_t(~sum);
}

// Default gateways by interface name, from the kernel's IPv4 routing table.
std::map<std::string, uint32_t> default_gateways()
{
    std::map<std::string, uint32_t> out;
    std::ifstream f("/proc/net/route");
    std::string line;
    std::getline(f, line);  // column titles
    while (std::getline(f, line)) {
        std::istringstream in(line);
        std::string iface, dest, gw;
        if (!(in >> iface >> dest >> gw)) continue;
        if (dest != "00000000" || out.count(iface)) continue;
        // The table prints the address as the host-order number of the
        // network-order bytes, which on this machine is the stored value.
        out[iface] = uint32_t(std::strtoul(gw.c_str(), nullptr, 16));
    }
    return out;
}

}  // namespace

bool system_mdns_adapters(std::vector<mdns_adapter>& out)
{
    std::vector<platform::adapter_record> records;
    if (!platform::query_adapters(records)) return false;
    const auto gateways = default_gateways();
    out.clear();
    for (const auto& r : records) {
        mdns_adapter a;
        a.up = r.operational_up;
        a.ipv4_enabled = r.ipv4_enabled;
        a.physical_address = r.physical_address;
        const auto g = gateways.find(r.description);
        if (g != gateways.end()) a.gateway = g->second;
        for (const auto& u : r.unicast_addresses) {
            if (u.family != AF_INET) continue;
            uint32_t addr;
            std::memcpy(&addr, u.bytes.data(), 4);
            a.unicast.push_back({addr, u.prefix_length});
        }
        out.push_back(std::move(a));
    }
    return true;
}

bool icmp_gateway_probe(uint32_t gateway)
{
    const int fd = ::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
    if (fd < 0) return false;
    const int ttl = 30;
    if (::setsockopt(fd, IPPROTO_IP, IP_TTL, &ttl, sizeof ttl) != 0) {
        ::close(fd);
        return false;
    }
    timeval tv{0, 50000};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);

    uint8_t req[24] = {};
    req[0] = 8;
    const uint16_t id = uint16_t(std::rand());
    const uint16_t seq = uint16_t(mdns_now_ms());
    req[4] = uint8_t(id >> 8);
    req[5] = uint8_t(id);
    req[6] = uint8_t(seq >> 8);
    req[7] = uint8_t(seq);
    const uint16_t sum = internet_checksum(req, sizeof req);
    req[2] = uint8_t(sum >> 8);
    req[3] = uint8_t(sum);

    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = gateway;
    bool answered = false;
    const bool locked = udp_ping_mutex().lock_for(200);
    if (::sendto(fd, req, sizeof req, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to) == ssize_t(sizeof req)) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(50);
        while (!answered) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) break;
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, int(left.count())) <= 0) break;
            uint8_t reply[92];
            sockaddr_in from{};
            socklen_t fl = sizeof from;
            const ssize_t n = ::recvfrom(fd, reply, sizeof reply, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &fl);
            if (n < 28 || from.sin_addr.s_addr != gateway) continue;
            answered = reply[20] == 0 && reply[26] == req[6] && reply[27] == req[7];
        }
    }
    if (locked) udp_ping_mutex().unlock();
    ::close(fd);
    return answered;
}

mdns_interface_table::mdns_interface_table(mdns_adapter_source adapters, mdns_gateway_probe probe,
                                           int64_t scan_interval_ns)
    : adapters_(std::move(adapters)), probe_(std::move(probe)), interval_ns_(scan_interval_ns), last_scan_ns_(INT64_MIN)
{
}

mdns_interface_table::~mdns_interface_table() { close_all(); }

bool mdns_interface_table::scan(int receive_socket, bool* joined, const std::atomic<bool>& stop)
{
    const int64_t now = monotonic_ns();
    if (stop.load() || (last_scan_ns_ != INT64_MIN && now - last_scan_ns_ <= interval_ns_)) return false;
    last_scan_ns_ = now;
    std::lock_guard<std::mutex> lock(mutex_);
    bool changed = false;

    if (entries_.empty()) {
        mdns_interface lo;
        lo.address = htonl(0x7F000001u);
        lo.mask = htonl(0x7F0000FFu);
        lo.subnet = htonl(0x00000001u);
        lo.send_socket = open_send_socket(lo.address);
        entries_.push_back(lo);
        changed = true;
    }

    std::vector<mdns_adapter> adapters;
    if (adapters_ && adapters_(adapters)) {
        for (auto& e : entries_) e.disabled = 0;
        for (const auto& a : adapters) {
            if (a.physical_address.size() != 6 || !a.ipv4_enabled) continue;
            const uint64_t key = key_of(a.physical_address);
            std::size_t found = entries_.size();
            for (std::size_t i = 1; i < entries_.size(); ++i)
                if (entries_[i].key == key) { found = i; break; }
            if (found < entries_.size()) {
                if (!a.up) {
                    close_socket(entries_[found].send_socket);
                    entries_.erase(entries_.begin() + std::ptrdiff_t(found));
                    changed = true;
                }
                continue;
            }
            if (!a.up) continue;
            mdns_interface e;
            e.key = key;
            e.gateway = a.gateway;
            if (!a.unicast.empty()) {
                e.address = a.unicast.back().address;
                e.mask = mask_of(a.unicast.back().prefix_length);
                e.subnet = e.address & e.mask;
            }
            e.send_socket = e.address ? open_send_socket(e.address) : -1;
            entries_.push_back(e);
            changed = true;
        }
        if (entries_.size() > 1) entries_[0].disabled = 1;
        for (std::size_t i = 0; i < entries_.size(); ++i) {
            if (entries_[i].disabled) continue;
            for (std::size_t j = i + 1; j < entries_.size(); ++j)
                if (entries_[j].subnet == entries_[i].subnet) entries_[j].disabled = 1;
        }
        for (auto& e : entries_)
            if (e.address == 0) e.disabled = 1;
    }

    for (auto& e : entries_) {
        if (!e.probe_pending || e.gateway == 0 || !probe_) continue;
        if (probe_(e.gateway)) {
            e.probe_pending = 0;
            changed = true;
        }
    }

    if (receive_socket >= 0) {
        for (auto& e : entries_) {
            if (e.disabled || e.joined) continue;
            ip_mreq m{};
            m.imr_multiaddr.s_addr = htonl(group_address);
            m.imr_interface.s_addr = e.address;
            ::setsockopt(receive_socket, IPPROTO_IP, IP_ADD_MEMBERSHIP, &m, sizeof m);
            e.joined = 1;
            if (joined) *joined = true;
        }
    }
    return changed;
}

bool mdns_interface_table::send(const mdns_packet& packet)
{
    std::lock_guard<std::mutex> lock(mutex_);
    bool result = true;
    for (const auto& e : entries_) {
        if (e.disabled) continue;
        result = packet.send_to(e.send_socket, htonl(group_address), mdns_port);
    }
    return result;
}

void mdns_interface_table::close_all()
{
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& e : entries_) close_socket(e.send_socket);
    entries_.clear();
}

std::vector<mdns_interface> mdns_interface_table::snapshot() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return entries_;
}

}  // namespace Zurudezave::ZAV::Zivurav
