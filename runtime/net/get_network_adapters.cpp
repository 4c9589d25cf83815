#include "runtime/net/get_network_adapters.h"

#include <sys/socket.h>

#include <algorithm>
#include <cstring>
#include <string_view>

namespace Zurudezave::ZAV::Zivurav {

namespace {

// The packet-capture driver's loopback adapter carries a 6-byte address but
// is no real link.
constexpr std::string_view capture_loopback = "npcap loopback adapter";

bool equals_ignoring_case(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : char(c); };
               return lower(x) == lower(y);
           });
}

bool usable(const platform::adapter_record& r)
{
    return r.operational_up && r.physical_address.size() == 6 && r.ipv4_enabled &&
           !equals_ignoring_case(r.description, capture_loopback);
}

uint32_t mask_of_length(unsigned length)
{
    if (length == 0) return 0;
    if (length >= 32) return 0xffffffffu;
    return ~0u << (32 - length);
}

// Bits to bytes per second, rounded to the nearest byte, without overflow.
uint64_t bytes_per_second(uint64_t bits)
{
    return (bits >> 3) + (((bits & 7) + 4) >> 3);
}

}  // namespace

std::vector<network_adapter> get_network_adapters(const std::vector<platform::adapter_record>& records)
{
    std::vector<network_adapter> out;
    for (const platform::adapter_record& r : records) {
        if (!usable(r)) continue;
        const int32_t kind =
            (r.interface_type == platform::if_type_ethernet || r.interface_type == platform::if_type_ieee80211)
                ? 0
                : 2;
        for (const platform::unicast_address& u : r.unicast_addresses) {
            if (u.family != AF_INET) continue;
            asio::ip::address_v4::bytes_type bytes;
            std::memcpy(bytes.data(), u.bytes.data(), 4);
            const asio::ip::address_v4 address(bytes);
            if (address == asio::ip::address_v4::loopback()) continue;
            network_adapter a;
            a.address = address;
            a.netmask = asio::ip::address_v4(mask_of_length(u.prefix_length));
            a.hardware_address = r.physical_address;
            a.receive_speed = bytes_per_second(r.receive_link_speed);
            a.transmit_speed = bytes_per_second(r.transmit_link_speed);
            a.kind = kind;
            out.push_back(std::move(a));
        }
    }

    // The first record of every address stays, in order.
    std::vector<network_adapter> unique;
    unique.reserve(out.size());
    for (network_adapter& a : out) {
        const bool seen = std::any_of(unique.begin(), unique.end(),
                                      [&](const network_adapter& u) { return u.address == a.address; });
        if (!seen) unique.push_back(std::move(a));
    }
    return unique;
}

std::vector<network_adapter> get_network_adapters()
{
    std::vector<platform::adapter_record> records;
    if (!platform::query_adapters(records)) return {};
    return get_network_adapters(records);
}

}  // namespace Zurudezave::ZAV::Zivurav
