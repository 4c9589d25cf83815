/*
 * Flattens the adapter records into one interface record per usable IPv4 address, so an adapter
 * with two such addresses gives two records.
 */
#include "recv/receiver/network/ipv4_interface_list.h"

#include <sys/socket.h>

#include <cstring>

namespace Zurudezave::ZAV::Zivurav {

namespace {
std::uint32_t mask_of_length(unsigned length)
{
    // The ends are handled apart because shifting a 32-bit value by 32 is undefined. Length 24
    // gives ~0u << 8, which is 0xffffff00.
    if (length == 0) return 0;
    if (length >= 32) return 0xffffffffu;
    return ~0u << (32 - length);
}
}  // namespace

std::vector<interface_record> ipv4_interfaces(const std::vector<platform::adapter_record>& adapters)
{
    std::vector<interface_record> out;
    for (const platform::adapter_record& adapter : adapters) {
        if (!adapter.operational_up || !adapter.ipv4_enabled) continue;
        for (const platform::unicast_address& u : adapter.unicast_addresses) {
            if (u.family != AF_INET) continue;
            asio::ip::address_v4::bytes_type bytes;
            std::memcpy(bytes.data(), u.bytes.data(), 4);
            const asio::ip::address_v4 address(bytes);
            if (address == asio::ip::address_v4::loopback()) continue;
            const std::uint32_t mask = mask_of_length(u.prefix_length);
            out.push_back({address, asio::ip::address_v4(mask), asio::ip::address_v4(address.to_uint() & mask)});
        }
    }
    return out;
}

}  // namespace Zurudezave::ZAV::Zivurav
