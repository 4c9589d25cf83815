#pragma once
// The discovery servers of a list text such as "zav.networks.discovery".
#include <asio/ip/tcp.hpp>

#include <optional>
#include <string>
#include <vector>

namespace Zurudezave::ZAV::Zivurav {

// One entry: an IPv4 address, alone or with ":port"; an IPv6 address (with
// an optional "%" scope), alone or in brackets with ":port". Host names and
// anything else give nothing. Without a port, or with one outside 1..65535,
// the port is 5959.
std::optional<asio::ip::tcp::endpoint> parse_server_entry(const std::string& entry);

// The entries of a list text (split as server lists are), sorted, each
// endpoint once.
std::vector<asio::ip::tcp::endpoint> parse_server_list(const std::string& text);

}  // namespace Zurudezave::ZAV::Zivurav
