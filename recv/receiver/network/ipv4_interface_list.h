#pragma once
// The machine's IPv4 interfaces as the network configuration keeps them:
// every IPv4 address but 127.0.0.1 of every adapter that is up and has IPv4
// enabled, with the mask of the address's on-link prefix.
#include "platform/net/adapter_query.h"
#include "recv/receiver/network/interface_record.h"

#include <vector>

namespace Zurudezave::ZAV::Zivurav {

std::vector<interface_record> ipv4_interfaces(const std::vector<platform::adapter_record>& adapters);

}  // namespace Zurudezave::ZAV::Zivurav
