/*
 * Builds the adapter list from two sources: getifaddrs supplies names, hardware addresses and IPv4
 * addresses, and small files under /sys/class/net supply state, speed and type. query_adapters
 * first merges the address entries into one record per interface index, then completes each record
 * from those files and moves it to the result. The result is cleared at the start, so a failed
 * call leaves it empty.
 */
#include "platform/net/adapter_query.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if_arp.h>
#include <netpacket/packet.h>
#include <net/if.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>

namespace platform {

namespace {

bool read_first_line(const std::string& path, std::string& line)
{
    std::ifstream in(path);
    if (!in) return false;
    // Opening can succeed where reading is refused, so both are checked. The content of line
    // counts only when the result is true.
    if (!std::getline(in, line)) return false;
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    return true;
}

bool path_exists(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

// GRE over IPv6; the C library's header stops short of it.
constexpr long arphrd_ip6gre = 823;

// Wireless devices can report the Ethernet hardware type, so the caller's flag tells them apart.
// An unread type arrives as -1 and ends as other.
uint32_t interface_type_of(long hardware_type, bool wireless)
{
    switch (hardware_type) {
    case ARPHRD_ETHER: return wireless ? if_type_ieee80211 : if_type_ethernet;
    case ARPHRD_LOOPBACK: return if_type_software_loopback;
    case ARPHRD_PPP: return if_type_ppp;
    case ARPHRD_TUNNEL:
    case ARPHRD_TUNNEL6:
    case ARPHRD_SIT:
    case ARPHRD_IPGRE:
    case arphrd_ip6gre:
    case ARPHRD_NONE: return if_type_tunnel;
    default: return if_type_other;
    }
}

uint8_t prefix_of(const sockaddr* mask)
{
    if (!mask || mask->sa_family != AF_INET) return 0;
    const uint32_t m = ntohl(reinterpret_cast<const sockaddr_in*>(mask)->sin_addr.s_addr);
    uint8_t n = 0;
    while (n < 32 && (m & (0x80000000u >> n))) ++n;
    return n;
}

}  // namespace

link_attributes read_link_attributes(const std::string& class_net_dir, const std::string& name)
{
    const std::string dir = class_net_dir + "/" + name + "/";
    link_attributes a;
    std::string line;
    // Only the exact word "up" counts; an answer such as "unknown" or an unreadable file means not
    // up.
    a.operational_up = read_first_line(dir + "operstate", line) && line == "up";

    // Mbit/s; a link without a known speed refuses the read or answers -1.
    if (read_first_line(dir + "speed", line)) {
        // strtoll sets errno on overflow but does not clear it on success, so an old error would
        // spoil the test below.
        errno = 0;
        char* end = nullptr;
        const long long mbits = std::strtoll(line.c_str(), &end, 10);
        // A reading of 1000 becomes 1000000000 bits per second. For -1, text or an overflow the
        // field keeps its default.
        if (errno == 0 && end != line.c_str() && mbits > 0) a.link_speed = uint64_t(mbits) * 1000000u;
    }

    long hardware_type = -1;
    if (read_first_line(dir + "type", line)) {
        char* end = nullptr;
        hardware_type = std::strtol(line.c_str(), &end, 10);
        if (end == line.c_str()) hardware_type = -1;
    }
    a.interface_type = interface_type_of(hardware_type, path_exists(dir + "wireless"));
    a.hides_hardware_address =
        a.interface_type == if_type_software_loopback || a.interface_type == if_type_tunnel;
    return a;
}

bool query_adapters(std::vector<adapter_record>& adapters)
{
    adapters.clear();
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return false;

    // Keyed by interface index, so that adapters come out in the system's order.
    std::map<unsigned, adapter_record> by_index;
    // Remembers names already looked up. Records in a std::map do not move on insertion, so the
    // pointers handed out stay good while others are added.
    std::map<std::string, unsigned> index_of;
    auto record_for = [&](const char* label) -> adapter_record* {
        // An address label such as "eth0:1" belongs to the device before the colon.
        const std::string name(label, std::strcspn(label, ":"));
        auto known = index_of.find(name);
        if (known != index_of.end()) return &by_index[known->second];
        const unsigned index = ::if_nametoindex(name.c_str());
        if (index == 0) return nullptr;  // gone since the list was taken
        index_of.emplace(name, index);
        adapter_record& r = by_index[index];
        r.description = name;
        return &r;
    };

    for (const ifaddrs* e = list; e; e = e->ifa_next) {
        // getifaddrs may list an interface without an address, and the family below is read
        // through that pointer.
        if (!e->ifa_name || !e->ifa_addr) continue;
        // An interface appears once per address, so several entries can lead to the same record
        // and add to it.
        adapter_record* r = record_for(e->ifa_name);
        if (!r) continue;
        if (e->ifa_addr->sa_family == AF_PACKET) {
            const auto* ll = reinterpret_cast<const sockaddr_ll*>(e->ifa_addr);
            // The stated length can exceed the 8 bytes of sll_addr, so the copy is held to what
            // the array has.
            const size_t length = std::min<size_t>(ll->sll_halen, sizeof ll->sll_addr);
            r->physical_address.assign(ll->sll_addr, ll->sll_addr + length);
        } else if (e->ifa_addr->sa_family == AF_INET) {
            unicast_address u;
            u.family = AF_INET;
            // The four bytes stay in network order, first part of the address first.
            std::memcpy(u.bytes.data(), &reinterpret_cast<const sockaddr_in*>(e->ifa_addr)->sin_addr, 4);
            u.prefix_length = prefix_of(e->ifa_netmask);
            r->unicast_addresses.push_back(u);
            r->ipv4_enabled = true;
        }
    }
    ::freeifaddrs(list);

    for (auto& [index, r] : by_index) {
        // The description is the bare device name set in record_for, which is what these paths
        // need. A device gone by now reads as not up and of type other.
        const link_attributes a = read_link_attributes("/sys/class/net", r.description);
        r.operational_up = a.operational_up;
        r.interface_type = a.interface_type;
        r.receive_link_speed = a.link_speed;
        r.transmit_link_speed = a.link_speed;
        if (a.hides_hardware_address) r.physical_address.clear();
        // A device with IPv4 set up has its own IPv4 settings, even before it has an address.
        if (!r.ipv4_enabled) r.ipv4_enabled = path_exists("/proc/sys/net/ipv4/conf/" + r.description);
        // Empties the record in the map, so it has to be the last use of r.
        adapters.push_back(std::move(r));
    }
    return true;
}

}  // namespace platform
