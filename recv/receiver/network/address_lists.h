#pragma once
// The address lists of the configuration: "zav.adapters.allowed" (local
// adapters a connection may use) and "zav.multicast.recv.subnets" (subnets
// from which multicast may be received). Both are comma-separated IPv4
// addresses, each with an optional "/" and prefix length.
#include "recv/receiver/network/interface_record.h"
#include "runtime/net/network_adapter.h"
#include "runtime/net/subnet_filter.h"

#include <string>
#include <vector>

namespace Zurudezave::ZAV::Zivurav {

// The items as (address, mask) pairs of IPv4 addresses, read by the
// address-and-prefix reader: an item whose address is not dotted IPv4, or
// whose prefix has no digits, is skipped; no prefix gives the all-ones mask.
std::vector<allowed_subnet> parse_address_list(const std::string& text);

// The entries, in order, whose address is one of the adapters' (same kind
// and equal address; IPv6 with its scope id). An adapter whose own address
// is unspecified matches every entry.
std::vector<allowed_subnet> keep_local_addresses(const std::vector<allowed_subnet>& entries,
                                                 const std::vector<network_adapter>& adapters);
// The same against the machine's usable adapters.
std::vector<allowed_subnet> keep_local_addresses(const std::vector<allowed_subnet>& entries);

// As parse_address_list, each item an interface record.
std::vector<interface_record> parse_subnet_list(const std::string& text);

}  // namespace Zurudezave::ZAV::Zivurav
