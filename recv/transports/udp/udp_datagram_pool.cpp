#include "recv/transports/udp/udp_datagram_pool.h"

#include "recv/transports/udp/datagram_format.h"

namespace Zurudezave::ZAV::Zivurav {

void init_udp_datagram_pool() { (void)udp_datagram_pool(); }

Plugins::Lib::memory::block_pool& udp_datagram_pool()
{
    // Built on first touch; touching it at load fixes its place in the
    // destruction order, after everything that may still return buffers.
    static Plugins::Lib::memory::block_pool pool;
    return pool;
}

std::uint8_t* alloc_datagram_buffer()
{
    return static_cast<std::uint8_t*>(udp_datagram_pool().alloc(ZAV_multicast::receive::datagram_buffer_bytes,
                                                                ZAV_multicast::receive::datagram_buffer_align));
}

void free_datagram_buffer(std::uint8_t* buffer) { udp_datagram_pool().free(buffer); }

}  // namespace Zurudezave::ZAV::Zivurav
