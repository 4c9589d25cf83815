#include "recv/discovery/mdns/machine_mutex.h"

#include "platform/names/name_claim.h"

#include <utility>

namespace Zurudezave::ZAV::Zivurav {

bool machine_mutex::lock_for(unsigned milliseconds)
{
    // Each attempt is a claim of its own: file locks belong to the open file,
    // so two threads of this process exclude each other as well, and the
    // held claim is touched only by the thread that holds it.
    platform::name_claim claim;
    if (claim.claim_within("mutex-" + name_, milliseconds) != platform::name_claim_status::created) return false;
    held_ = std::move(claim);
    return true;
}

void machine_mutex::unlock()
{
    held_.close();
}

machine_mutex& udp_send_mutex()
{
    static machine_mutex m("Tarvix_Vaylink_UdpSendMutex");
    return m;
}

machine_mutex& udp_ping_mutex()
{
    static machine_mutex m("Tarvix_Vaylink_UdpPingMutex");
    return m;
}

}  // namespace Zurudezave::ZAV::Zivurav
