#include "runtime/net/adapter_selection.h"

#include <algorithm>

namespace Zurudezave::ZAV::Zivurav {

namespace {

constexpr uint64_t fastest_counted = 10000000000u;

bool balanced(const network_adapter& a)
{
    if (a.transmit_speed == 0) return false;
    const double ratio = double(a.receive_speed) / double(a.transmit_speed);
    return ratio > 0.25 && ratio < 4.0;
}

uint64_t link_speed(const network_adapter& a)
{
    return std::max(a.receive_speed, a.transmit_speed);
}

}  // namespace

std::vector<network_adapter> select_network_adapters(const std::vector<network_adapter>& adapters)
{
    std::vector<network_adapter> stage;
    std::copy_if(adapters.begin(), adapters.end(), std::back_inserter(stage), balanced);
    if (stage.empty()) stage = adapters;

    uint64_t fastest = 0;
    for (const network_adapter& a : stage) fastest = std::max(fastest, link_speed(a));
    fastest = std::min(fastest, fastest_counted);

    std::vector<network_adapter> fast;
    for (const network_adapter& a : stage) {
        const uint64_t speed = link_speed(a);
        // Below the (capped) fastest the product cannot overflow.
        if (speed >= fastest || speed * 11 >= fastest) fast.push_back(a);
    }
    return fast.empty() ? stage : fast;
}

bool has_shared_mac(const std::vector<network_adapter>& adapters)
{
    for (size_t i = 1; i < adapters.size(); ++i) {
        const asio::ip::address& address = adapters[i].address;
        if (address.is_v4() && (address.to_v4().to_uint() >> 24) == 127) continue;
        for (size_t j = 0; j < i; ++j)
            if (adapters[j].hardware_address == adapters[i].hardware_address) return true;
    }
    return false;
}

}  // namespace Zurudezave::ZAV::Zivurav
