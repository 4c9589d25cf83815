#pragma once
// The mDNS engine's table of usable IPv4 interfaces: one send socket per
// interface, the group joined once per interface on the engine's receive
// socket, one interface per subnet, the loopback entry for a machine without
// usable adapters, and a one-time echo probe to each default gateway. The
// table is rebuilt at most once per scan interval.
#include "recv/discovery/mdns/mdns_packet.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

namespace Zurudezave::ZAV::Zivurav {

struct mdns_interface {
    int send_socket = -1;  // -1 when creation or binding failed
    uint32_t address = 0, gateway = 0, mask = 0, subnet = 0;  // network order
    uint64_t key = 0;  // the 6-byte MAC and two zero bytes; 0 for loopback
    uint8_t probe_pending = 1, joined = 0, disabled = 0;
};

// What a scan needs to know of one adapter.
struct mdns_adapter {
    bool up = false;
    bool ipv4_enabled = false;
    std::vector<uint8_t> physical_address;
    uint32_t gateway = 0;  // first IPv4 default gateway, network order; 0 when none
    struct ipv4 {
        uint32_t address;  // network order
        uint8_t prefix_length;
    };
    std::vector<ipv4> unicast;
};

// Lists the adapters; false when the query fails.
using mdns_adapter_source = std::function<bool(std::vector<mdns_adapter>&)>;
// Sends one echo request to the gateway (network order) from nowhere in
// particular and waits briefly for the reply; true when it came.
using mdns_gateway_probe = std::function<bool(uint32_t gateway)>;

// The machine's adapters with their default gateways.
bool system_mdns_adapters(std::vector<mdns_adapter>& out);
// The echo probe over a raw ICMP socket; false without the right to open one.
bool icmp_gateway_probe(uint32_t gateway);

class mdns_interface_table {
public:
    static constexpr int64_t default_scan_interval_ns = 10'000'000'000;

    explicit mdns_interface_table(mdns_adapter_source adapters = system_mdns_adapters,
                                  mdns_gateway_probe probe = icmp_gateway_probe,
                                  int64_t scan_interval_ns = default_scan_interval_ns);
    ~mdns_interface_table();
    mdns_interface_table(const mdns_interface_table&) = delete;
    mdns_interface_table& operator=(const mdns_interface_table&) = delete;

    // One scan, skipped within the interval of the last one or once stop is
    // set. Sets *joined when it joined the group on an interface. True when
    // the table changed or a probe was answered.
    bool scan(int receive_socket, bool* joined, const std::atomic<bool>& stop);

    // Sends the packet to 224.0.0.251:5353 on every enabled interface, in
    // table order. The result of the last send; true when there was none.
    bool send(const mdns_packet& packet);

    // Shuts down and closes every entry's socket and empties the table.
    void close_all();

    std::vector<mdns_interface> snapshot() const;

private:
    mdns_adapter_source adapters_;
    mdns_gateway_probe probe_;
    int64_t interval_ns_;
    int64_t last_scan_ns_;
    mutable std::mutex mutex_;
    std::vector<mdns_interface> entries_;
};

}  // namespace Zurudezave::ZAV::Zivurav
