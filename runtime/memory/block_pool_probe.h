#pragma once
// A read-only view of a pool's inner state, for tests and benchmarks. The
// ring readings are exact only while no other thread uses the pool.
#include "runtime/memory/block_pool.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Zurudezave::ZAV::Plugins::Lib::memory {

struct block_pool_probe {
    // Recycled blocks waiting in the ring.
    static std::uint32_t ring_occupancy(const block_pool& pool);
    // Their block starts, oldest first.
    static std::vector<void*> ring_blocks(const block_pool& pool);
    static std::int32_t free_count(const block_pool& pool);
    static std::int32_t users(const block_pool& pool);
    static bool private_heap_created(const block_pool& pool);
    static std::size_t private_heap_blocks_in_use(const block_pool& pool);

    // The block behind an address that alloc returned, and its total size.
    static void* block_start(const void* user);
    static std::uint64_t block_size(const void* user);
};

}  // namespace Zurudezave::ZAV::Plugins::Lib::memory
