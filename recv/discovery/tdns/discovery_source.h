#pragma once
// One source as a discovery server describes it.
#include <asio/ip/address.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace Zurudezave::ZAV::tDNS {

struct discovery_source {
    std::string name;  // never empty in a stored source
    asio::ip::address address;  // IPv4, or IPv6 with its scope id
    uint16_t port = 0;
    std::vector<std::string> groups;
    std::string metadata;
};

}  // namespace Zurudezave::ZAV::tDNS
