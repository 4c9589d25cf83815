#pragma once
// One published source: found by mDNS or read from a configured unicast
// address's service list. Consumers skip entries that are not valid.
#include <asio/ip/address.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace Zurudezave::ZAV::Zivurav {

struct source_entry {
    std::string name;
    std::string company;
    std::string connect_address;  // a copy of endpoint_text
    struct {
        asio::ip::address address;
        uint16_t port = 0;
    } endpoint;
    std::string endpoint_text;  // format_endpoint of the endpoint
    bool valid = false;
    int discovery_port = -1;  // the source's service-list port, -1 when none
    bool routing = false;
    bool routing_server = false;
    std::vector<std::string> groups;
    std::vector<asio::ip::address> local_addresses;  // mDNS sources only
    std::vector<asio::ip::address> extra_addresses;  // service-list sources only
};

// "a.b.c.d:port", or "[IPv6]:port".
std::string format_endpoint(const asio::ip::address& address, uint16_t port);

}  // namespace Zurudezave::ZAV::Zivurav
