// Load-time set-up of the receive library: runs when the library is mapped,
// before any export can be called.
#include "recv/discovery/plugins/send_fan_out.h"
#include "recv/library_load.h"
#include "recv/transports/tcp/recv_packet.h"
#include "recv/transports/udp/udp_datagram_pool.h"

namespace {

__attribute__((constructor)) void on_library_load()
{
    Zurudezave::ZAV::Zivurav::library_load_early();
    // The process-wide block pools.
    ZAV_tcp::receive::init_tcp_packet_pool();
    Zurudezave::ZAV::Zivurav::init_udp_datagram_pool();
    (void)Zurudezave::ZAV::plugins::send_completion_pool();
    Zurudezave::ZAV::Zivurav::library_load_late();
}

}  // namespace
