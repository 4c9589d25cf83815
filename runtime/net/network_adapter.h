#pragma once
// One usable local IPv4 address of an adapter, with what the stream
// transports need to choose among them.
#include <asio/ip/address.hpp>

#include <cstdint>
#include <vector>

namespace Zurudezave::ZAV::Zivurav {

struct network_adapter {
    asio::ip::address address;
    asio::ip::address netmask;
    std::vector<uint8_t> hardware_address;  // 6 bytes; empty in the built-in records
    uint64_t receive_speed = 0;             // bytes per second
    uint64_t transmit_speed = 0;            // bytes per second
    int32_t kind = 2;                       // 0 Ethernet or IEEE 802.11, 2 anything else

    // 127.0.0.1/255.0.0.0 at 1 Gbit/s each way, kind 2.
    static network_adapter loopback();
};

}  // namespace Zurudezave::ZAV::Zivurav
