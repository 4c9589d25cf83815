#include "recv/discovery/tdns/server_endpoints.h"

#include "recv/discovery/tdns/tdns_client.h"
#include "runtime/config/server_list.h"

#include <algorithm>

namespace Zurudezave::ZAV::Zivurav {

namespace {

// The digits up to the first other character, as atoi reads them; the
// default port when there are none or the value is no port.
uint16_t port_of(const std::string& text)
{
    long value = 0;
    size_t i = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9' && value <= 65535; ++i) value = value * 10 + (text[i] - '0');
    if (i == 0 || value < 1 || value > 65535) return tDNS::client::default_port;
    return static_cast<uint16_t>(value);
}

std::optional<asio::ip::address> numeric_address(const std::string& text)
{
    std::error_code error;
    const asio::ip::address address = asio::ip::make_address(text, error);
    if (error) return std::nullopt;
    return address;
}

}  // namespace

std::optional<asio::ip::tcp::endpoint> parse_server_entry(const std::string& entry)
{
    if (entry.empty()) return std::nullopt;
    if (entry.front() == '[') {
        const size_t close = entry.find(']');
        if (close == std::string::npos) return std::nullopt;
        const std::optional<asio::ip::address> address = numeric_address(entry.substr(1, close - 1));
        if (!address || !address->is_v6()) return std::nullopt;
        const std::string rest = entry.substr(close + 1);
        if (rest.empty()) return asio::ip::tcp::endpoint(*address, tDNS::client::default_port);
        if (rest.front() != ':') return std::nullopt;
        return asio::ip::tcp::endpoint(*address, port_of(rest.substr(1)));
    }
    // A bare IPv6 address holds colons of its own; it never carries a port.
    if (const std::optional<asio::ip::address> address = numeric_address(entry))
        return asio::ip::tcp::endpoint(*address, tDNS::client::default_port);
    const size_t colon = entry.rfind(':');
    if (colon == std::string::npos) return std::nullopt;
    const std::optional<asio::ip::address> address = numeric_address(entry.substr(0, colon));
    if (!address || !address->is_v4()) return std::nullopt;
    return asio::ip::tcp::endpoint(*address, port_of(entry.substr(colon + 1)));
}

std::vector<asio::ip::tcp::endpoint> parse_server_list(const std::string& text)
{
    std::vector<asio::ip::tcp::endpoint> endpoints;
    for (const std::string& entry : Config::split_server_list(text.data(), text.size()))
        if (const auto endpoint = parse_server_entry(entry)) endpoints.push_back(*endpoint);
    std::sort(endpoints.begin(), endpoints.end());
    endpoints.erase(std::unique(endpoints.begin(), endpoints.end()), endpoints.end());
    return endpoints;
}

}  // namespace Zurudezave::ZAV::Zivurav
