#pragma once
// One IPv4 interface of the machine, or one configured subnet: its address,
// its mask and its network (the address AND the mask).
#include <asio/ip/address.hpp>

namespace Zurudezave::ZAV::Zivurav {

struct interface_record {
    asio::ip::address address;
    asio::ip::address mask;
    asio::ip::address network;
};

}  // namespace Zurudezave::ZAV::Zivurav
