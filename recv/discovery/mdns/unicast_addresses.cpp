#include "recv/discovery/mdns/unicast_addresses.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstring>

namespace Zurudezave::ZAV::Zivurav {

bool resolve_ipv4_name(const std::string& host, in_addr& out)
{
    addrinfo hints{};
    hints.ai_family = AF_INET;
    addrinfo* list = nullptr;
    if (::getaddrinfo(host.c_str(), nullptr, &hints, &list) != 0 || !list) return false;
    out = reinterpret_cast<const sockaddr_in*>(list->ai_addr)->sin_addr;
    ::freeaddrinfo(list);
    return true;
}

std::vector<unicast_address> parse_unicast_addresses(const std::string& text, const ipv4_name_resolver& resolve)
{
    constexpr uint16_t default_port = 5960;
    std::vector<unicast_address> seen;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find(',', start);
        if (end == std::string::npos) end = text.size();
        std::string item = text.substr(start, end - start);
        start = end + 1;
        const std::size_t first = item.find_first_not_of(" \t");
        if (first == std::string::npos) continue;
        item.erase(0, first);

        uint16_t port = default_port;
        const std::size_t colon = item.find(':');
        if (colon != std::string::npos) {
            const std::string digits = item.substr(colon + 1);
            item.erase(colon);
            if (!digits.empty()) {
                unsigned long v = 0;
                std::size_t i = 0;
                while (i < digits.size() && digits[i] >= '0' && digits[i] <= '9' && v <= 65535) v = v * 10 + unsigned(digits[i++] - '0');
                if (i == 0 || v == 0 || v > 65535) continue;
                port = uint16_t(v);
            }
        }
        if (item.empty()) continue;
        in_addr a{};
        if (::inet_pton(AF_INET, item.c_str(), &a) != 1 && !(resolve && resolve(item, a))) continue;
        if (a.s_addr == 0xFFFFFFFFu) continue;
        const bool repeat = std::any_of(seen.begin(), seen.end(), [&](const unicast_address& u) {
            return u.address.s_addr == a.s_addr && u.port == port;
        });
        if (!repeat) seen.push_back({a, port});
    }
    // Addresses in order of first appearance, each with its ports ascending.
    std::vector<unicast_address> out;
    for (const auto& u : seen) {
        if (std::any_of(out.begin(), out.end(), [&](const unicast_address& o) { return o.address.s_addr == u.address.s_addr; }))
            continue;
        std::vector<uint16_t> ports;
        for (const auto& v : seen)
            if (v.address.s_addr == u.address.s_addr) ports.push_back(v.port);
        std::sort(ports.begin(), ports.end());
        for (uint16_t p : ports) out.push_back({u.address, p});
    }
    return out;
}

}  // namespace Zurudezave::ZAV::Zivurav
