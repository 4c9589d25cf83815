#include "recv/receiver/split_host_port.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cctype>

namespace Zurudezave::ZAV::Zivurav {

uint32_t resolve_ipv4(const std::string& host)
{
    if (host.empty()) return 0;
    in_addr literal{};
    if (inet_pton(AF_INET, host.c_str(), &literal) == 1) return literal.s_addr;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found) return 0;
    uint32_t address = 0;
    for (addrinfo* a = found; a && !address; a = a->ai_next)
        if (a->ai_family == AF_INET) address = reinterpret_cast<const sockaddr_in*>(a->ai_addr)->sin_addr.s_addr;
    freeaddrinfo(found);
    return address;
}

uint16_t read_port_text(const char* text)
{
    if (!text) return 0;
    while (*text == ' ' || *text == '\t') ++text;
    if (*text == '+') ++text;
    if (!std::isdigit(static_cast<unsigned char>(*text))) return 0;
    uint32_t value = 0;
    for (; std::isdigit(static_cast<unsigned char>(*text)); ++text) {
        value = value * 10 + uint32_t(*text - '0');
        if (value > 65535) return 0;
    }
    return static_cast<uint16_t>(value);
}

bool split_host_port(const std::string& text, uint32_t& ipv4, uint16_t& port)
{
    const std::size_t colon = text.rfind(':');
    if (colon == std::string::npos) return false;
    const uint16_t p = read_port_text(text.c_str() + colon + 1);
    if (p == 0) return false;
    const uint32_t address = resolve_ipv4(text.substr(0, colon));
    if (address == 0) return false;
    ipv4 = address;
    port = p;
    return true;
}

}  // namespace Zurudezave::ZAV::Zivurav
