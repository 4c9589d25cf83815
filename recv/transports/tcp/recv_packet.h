// One multi-TCP receive buffer, shared by reference between the connection
// that fills it, the reordering queues and the consumer thread. Buffers come
// from the process-wide packet pool, record and reference count in one block.
#pragma once

#include "runtime/memory/block_pool.h"
#include "recv/transports/tcp/packet_header.h"

#include <memory>

namespace ZAV_tcp::receive {

struct recv_packet_t {
    unsigned char bytes[packet_buffer_size];
};

using packet_ref = std::shared_ptr<recv_packet_t>;

// The process-wide pool of the multi-TCP receivers.
Zurudezave::ZAV::Plugins::Lib::memory::block_pool& tcp_packet_pool();

// Builds the pool; the library's load-time set-up calls it so that the pool
// outlives every receiver.
void init_tcp_packet_pool();

// A buffer from the pool, its bytes not cleared; null when the pool has no
// memory.
packet_ref make_recv_packet();

// Whether another reference than this one still holds the buffer. A plain
// use_count() is a relaxed load: seeing 1 there would not order the other
// holders' last reads before this thread's writes into the buffer. Taking a
// reference is an acquire-release step on the count, which does.
inline bool held_elsewhere(const packet_ref& buffer)
{
    const packet_ref probe = buffer;
    return probe.use_count() > 2;
}

// A receiver counts itself in for its whole life; the last one out drains
// the pool, so an idle process holds no cached buffers.
class tcp_packet_pool_user {
public:
    tcp_packet_pool_user() { tcp_packet_pool().add_user(); }
    ~tcp_packet_pool_user() { tcp_packet_pool().remove_user(); }
    tcp_packet_pool_user(const tcp_packet_pool_user&) = delete;
    tcp_packet_pool_user& operator=(const tcp_packet_pool_user&) = delete;
};

}  // namespace ZAV_tcp::receive
