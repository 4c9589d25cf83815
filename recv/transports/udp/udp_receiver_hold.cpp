#include "recv/transports/udp/udp_receiver_hold.h"

#include "runtime/shared/next_port.h"

namespace Zurudezave::ZAV::Zivurav {

udp_receiver_hold::~udp_receiver_hold()
{
    if (!receiver) return;
    receiver.reset();
    udp_next_port().exchange(port);
}

}  // namespace Zurudezave::ZAV::Zivurav
