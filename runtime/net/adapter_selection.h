#pragma once
// Prefers balanced, fast links among the adapters, and spots adapters that
// share a hardware address.
#include "runtime/net/network_adapter.h"

#include <vector>

namespace Zurudezave::ZAV::Zivurav {

// First the balanced links (receive / transmit strictly between 0.25 and 4),
// then of those the ones at least a tenth (x 11) as fast as the fastest, the
// fastest counted as at most 10,000,000,000 bytes per second. A stage that
// would leave nothing is skipped; the order is kept.
std::vector<network_adapter> select_network_adapters(const std::vector<network_adapter>& adapters);

// True when an adapter outside 127.0.0.0/8 has the same hardware address as
// an adapter earlier in the list.
bool has_shared_mac(const std::vector<network_adapter>& adapters);

}  // namespace Zurudezave::ZAV::Zivurav
