#include "runtime/net/ipv4_prefix.h"

#include <arpa/inet.h>

#include <cerrno>
#include <cstdlib>

namespace Zurudezave::ZAV::Zivurav {

bool parse_ipv4_with_prefix(const std::string& text, uint32_t& address, uint32_t& mask)
{
    const size_t slash = text.find('/');
    const std::string address_text = text.substr(0, slash);
    in_addr parsed{};
    if (::inet_pton(AF_INET, address_text.c_str(), &parsed) != 1) return false;

    uint32_t host_mask = 0xffffffffu;
    if (slash != std::string::npos) {
        const std::string prefix_text = text.substr(slash + 1);
        const char* begin = prefix_text.c_str();
        char* end = nullptr;
        errno = 0;
        const unsigned long bits = std::strtoul(begin, &end, 10);
        if (end == begin || errno == ERANGE) return false;
        if (bits == 0)
            host_mask = 0;
        else if (bits <= 31)
            host_mask = ~0u << (32 - bits);
    }
    address = parsed.s_addr;
    mask = htonl(host_mask);
    return true;
}

}  // namespace Zurudezave::ZAV::Zivurav
