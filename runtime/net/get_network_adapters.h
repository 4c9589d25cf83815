#pragma once
// The machine's usable IPv4 adapters: up, with a 6-byte hardware address and
// IPv4 enabled, one record per address (127.0.0.1 left out), each address once.
#include "platform/net/adapter_query.h"
#include "runtime/net/network_adapter.h"

#include <vector>

namespace Zurudezave::ZAV::Zivurav {

// Empty when the system query fails; callers then use their wildcard record.
std::vector<network_adapter> get_network_adapters();

// The same rules over records already queried.
std::vector<network_adapter> get_network_adapters(const std::vector<platform::adapter_record>& records);

}  // namespace Zurudezave::ZAV::Zivurav
