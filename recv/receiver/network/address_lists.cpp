/*
 * Reads comma-separated IPv4 lists into address and mask pairs, and from these builds subnet
 * records or keeps the entries that belong to local adapters. Both uses share one parser, so they
 * skip the same malformed items.
 */
#include "recv/receiver/network/address_lists.h"

#include "runtime/config/server_list.h"
#include "runtime/net/get_network_adapters.h"
#include "runtime/net/ipv4_prefix.h"

#include <arpa/inet.h>

#include <algorithm>

namespace Zurudezave::ZAV::Zivurav {

namespace {

// The prefix reader gives network byte order, while asio builds an address from a host-order
// number.
asio::ip::address v4_of(uint32_t network_order) { return asio::ip::address_v4(ntohl(network_order)); }

bool same_address(const asio::ip::address& a, const asio::ip::address& b)
{
    // Kinds are compared first because to_v4 throws on an IPv6 address. An IPv4-mapped IPv6
    // address therefore does not equal its IPv4 form.
    if (a.is_v4() != b.is_v4()) return false;
    if (a.is_v4()) return a.to_v4() == b.to_v4();
    // asio's comparison of IPv6 addresses takes the scope id in.
    return a.to_v6() == b.to_v6();
}

}  // namespace

std::vector<allowed_subnet> parse_address_list(const std::string& text)
{
    std::vector<allowed_subnet> out;
    for (const std::string& item : Config::split_commas(text)) {
        uint32_t address = 0, mask = 0;
        if (!parse_ipv4_with_prefix(item, address, mask)) continue;
        out.emplace_back(v4_of(address), v4_of(mask));
    }
    return out;
}

std::vector<allowed_subnet> keep_local_addresses(const std::vector<allowed_subnet>& entries,
                                                 const std::vector<network_adapter>& adapters)
{
    std::vector<allowed_subnet> out;
    for (const allowed_subnet& entry : entries) {
        const bool local = std::any_of(adapters.begin(), adapters.end(), [&](const network_adapter& a) {
            return a.address.is_unspecified() || same_address(a.address, entry.first);
        });
        if (local) out.push_back(entry);
    }
    return out;
}

std::vector<allowed_subnet> keep_local_addresses(const std::vector<allowed_subnet>& entries)
{
    return keep_local_addresses(entries, get_network_adapters());
}

std::vector<interface_record> parse_subnet_list(const std::string& text)
{
    std::vector<interface_record> out;
    for (const allowed_subnet& pair : parse_address_list(text)) {
        const auto network = asio::ip::address_v4(pair.first.to_v4().to_uint() & pair.second.to_v4().to_uint());
        out.push_back({pair.first, pair.second, network});
    }
    return out;
}

}  // namespace Zurudezave::ZAV::Zivurav
