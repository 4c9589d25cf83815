#include "runtime/net/subnet_filter.h"

namespace Zurudezave::ZAV::Zivurav {

namespace {

bool in_subnet(const asio::ip::address& address, const allowed_subnet& subnet)
{
    if (!address.is_v4() || !subnet.first.is_v4() || !subnet.second.is_v4()) return false;
    const uint32_t mask = subnet.second.to_v4().to_uint();
    return (address.to_v4().to_uint() & mask) == (subnet.first.to_v4().to_uint() & mask);
}

}  // namespace

std::vector<network_adapter> filter_adapters_by_subnet(const std::vector<network_adapter>& adapters,
                                                       const std::vector<allowed_subnet>& subnets)
{
    std::vector<network_adapter> out;
    for (const network_adapter& a : adapters)
        for (const allowed_subnet& s : subnets)
            if (in_subnet(a.address, s)) {
                out.push_back(a);
                break;
            }
    return out;
}

}  // namespace Zurudezave::ZAV::Zivurav
