/*
 * Reads a pool's private counters, ring and private heap without changing them, and follows a
 * pointer from alloc back to its block header. Tickets and slots are loaded one after another, not
 * as one snapshot.
 */
#include "runtime/memory/block_pool_probe.h"

#include "runtime/memory/block_layout.h"

namespace Zurudezave::ZAV::Plugins::Lib::memory {

std::uint32_t block_pool_probe::ring_occupancy(const block_pool& pool)
{
    // Unsigned subtraction stays right across the wrap: enqueue ticket 3 and dequeue ticket
    // 0xFFFFFFFE give 5.
    return pool.enqueue_ticket_.load(std::memory_order_acquire) - pool.dequeue_ticket_.load(std::memory_order_acquire);
}

std::vector<void*> block_pool_probe::ring_blocks(const block_pool& pool)
{
    std::vector<void*> blocks;
    const std::uint32_t end = pool.enqueue_ticket_.load(std::memory_order_acquire);
    for (std::uint32_t t = pool.dequeue_ticket_.load(std::memory_order_acquire); t != end; ++t) {
        const block_pool::slot& s = pool.ring_slots_[t % block_pool::ring_size];
        // t + 1 is what a finished enqueue leaves in the slot; one that has its ticket but has not
        // yet published its block is skipped.
        if (s.sequence.load(std::memory_order_acquire) == t + 1) blocks.push_back(s.block);
    }
    return blocks;
}

std::int32_t block_pool_probe::free_count(const block_pool& pool)
{
    return pool.free_count_.load(std::memory_order_acquire);
}

std::int32_t block_pool_probe::users(const block_pool& pool) { return pool.users_.load(std::memory_order_acquire); }

bool block_pool_probe::private_heap_created(const block_pool& pool) { return pool.private_heap_.created(); }

std::size_t block_pool_probe::private_heap_blocks_in_use(const block_pool& pool)
{
    return pool.private_heap_.blocks_in_use();
}

void* block_pool_probe::block_start(const void* user) { return block_layout::start_of(user); }

std::uint64_t block_pool_probe::block_size(const void* user)
{
    return block_layout::size_of(block_layout::start_of(user));
}

}  // namespace Zurudezave::ZAV::Plugins::Lib::memory
