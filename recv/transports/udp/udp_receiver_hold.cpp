#include "recv/transports/udp/zav_udp_connection.h"

#include "recv/runtime/shared/next_port.h"

namespace Zurudezave::ZAV::Zivurav {

zav_udp_connection::~zav_udp_connection()
{
    if (!receiver) return;
    receiver.reset();
    udp_next_port().exchange(port);
}

}  // namespace Zurudezave::ZAV::Zivurav
