#include "recv/transports/tcp/recv_packet.h"

#include "runtime/memory/allocator.h"

#include <new>

namespace ZAV_tcp::receive {

namespace memory = Zurudezave::ZAV::Plugins::Lib::memory;

namespace {
// The allocator owns the pool; it lives until unload.
memory::allocator<recv_packet_t>& packet_allocator()
{
    static memory::allocator<recv_packet_t> instance;
    return instance;
}
}  // namespace

memory::block_pool& tcp_packet_pool() { return *packet_allocator().pool(); }

void init_tcp_packet_pool() { (void)packet_allocator(); }

packet_ref make_recv_packet()
{
    try {
        // Left uninitialised: no byte past what a read stored is ever looked
        // at, and clearing 64 KiB per packet cost as much as receiving it.
        return std::allocate_shared_for_overwrite<recv_packet_t>(memory::allocator<recv_packet_t>(tcp_packet_pool()));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

}  // namespace ZAV_tcp::receive
