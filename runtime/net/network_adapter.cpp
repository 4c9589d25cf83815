#include "runtime/net/network_adapter.h"

namespace Zurudezave::ZAV::Zivurav {

network_adapter network_adapter::loopback()
{
    network_adapter a;
    a.address = asio::ip::address_v4::loopback();
    a.netmask = asio::ip::address_v4(0xff000000u);
    a.receive_speed = 125000000u;
    a.transmit_speed = 125000000u;
    a.kind = 2;
    return a;
}

}  // namespace Zurudezave::ZAV::Zivurav
