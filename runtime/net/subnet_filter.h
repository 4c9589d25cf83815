#pragma once
// Narrows an adapter list to the configured subnets.
#include "runtime/net/network_adapter.h"

#include <utility>
#include <vector>

namespace Zurudezave::ZAV::Zivurav {

// {subnet address, subnet mask}
using allowed_subnet = std::pair<asio::ip::address, asio::ip::address>;

// The adapters, in order, whose IPv4 address lies in at least one subnet.
// An empty subnet list keeps nothing; IPv6 values never match.
std::vector<network_adapter> filter_adapters_by_subnet(const std::vector<network_adapter>& adapters,
                                                       const std::vector<allowed_subnet>& subnets);

}  // namespace Zurudezave::ZAV::Zivurav
