#pragma once
// The machine's network adapters as the adapter query reports them: one
// record per interface with its link state, hardware address, type, link
// speeds and IPv4 unicast addresses. Which adapters and addresses are usable
// is decided by the caller; this layer only reports.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// Interface types in the numbering the adapter records use.
inline constexpr uint32_t if_type_other = 1;
inline constexpr uint32_t if_type_ethernet = 6;
inline constexpr uint32_t if_type_ppp = 23;
inline constexpr uint32_t if_type_software_loopback = 24;
inline constexpr uint32_t if_type_ieee80211 = 71;
inline constexpr uint32_t if_type_tunnel = 131;

struct unicast_address {
    int family = 0;                    // AF_INET or AF_INET6
    std::array<uint8_t, 16> bytes{};   // network byte order; IPv4 uses the first 4
    uint8_t prefix_length = 0;         // the on-link prefix of the address
};

struct adapter_record {
    bool operational_up = false;
    std::vector<uint8_t> physical_address;  // empty when the link has none
    bool ipv4_enabled = false;
    std::string description;                // the interface name
    uint32_t interface_type = if_type_other;
    uint64_t receive_link_speed = 0;        // bits per second, 0 when unknown
    uint64_t transmit_link_speed = 0;
    std::vector<unicast_address> unicast_addresses;
};

// Lists the adapters in interface-index order. False when the system query
// fails; the list is then empty.
bool query_adapters(std::vector<adapter_record>& adapters);

// What the link attributes directory of one interface says about it.
struct link_attributes {
    bool operational_up = false;
    uint64_t link_speed = 0;  // bits per second
    uint32_t interface_type = if_type_other;
    bool hides_hardware_address = false;  // loopback and tunnels
};

// Reads <class_net_dir>/<name>/{operstate,speed,type,wireless}.
link_attributes read_link_attributes(const std::string& class_net_dir, const std::string& name);

}  // namespace platform
