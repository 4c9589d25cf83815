#pragma once
// The service-list document a host given in "zav.networks.ips" sends: root
// "zav" (with "addresses" and "services") or root "zav_service_list"
// (services directly under it).
#include "recv/discovery/tdns/source_entry.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace Zurudezave::ZAV::Zivurav {

// Bounds on what one document may list; a document past them is dropped
// (and logged) as one that does not parse.
constexpr size_t service_list_max_services = 4096;
constexpr size_t service_list_max_addresses = 256;
constexpr size_t service_list_max_groups = 256;

// The sources of a document, each at the peer's address and the service's
// own port; nullopt when it does not parse or names neither root. A service
// without a name, or whose port is not a number from 1 to 65535, is skipped;
// so is an address text that is not an IP address literal.
std::optional<std::vector<source_entry>> parse_service_list(const asio::ip::address& peer, uint16_t peer_port,
                                                            const char* text);

}  // namespace Zurudezave::ZAV::Zivurav
