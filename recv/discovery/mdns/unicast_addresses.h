#pragma once
// The configured unicast addresses ("zav.networks.ips"): hosts that serve
// their source lists, each read by a service-list reader.
#include <netinet/in.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace Zurudezave::ZAV::Zivurav {

struct unicast_address {
    in_addr address{};  // network order
    uint16_t port = 0;
};

// Resolves a host name to its first IPv4 address; false when it does not.
using ipv4_name_resolver = std::function<bool(const std::string& host, in_addr& out)>;
bool resolve_ipv4_name(const std::string& host, in_addr& out);

// Items split at ","; leading blanks dropped; "host" or "host:port" (a bare
// colon keeps the default port 5960). A host is an IPv4 literal or a name
// that resolves; items that do not, or that give 255.255.255.255 or a port
// outside 1..65535, are skipped. Repeats collapse. The result lists each
// address in order of first appearance with its ports ascending.
std::vector<unicast_address> parse_unicast_addresses(const std::string& text,
                                                     const ipv4_name_resolver& resolve = resolve_ipv4_name);

}  // namespace Zurudezave::ZAV::Zivurav
