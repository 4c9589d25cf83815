/*
 * Hands out and takes back blocks from three pools under two shared limits, one on how many
 * buffers are out and one on their bytes. allocate claims its share of each counter first and
 * undoes the claim when a step fails, so threads allocating at once need no lock around the
 * counters. give_back reverses both claims and finds the pool again from the record's length.
 */
#include "recv/receiver/transports/received_buffer_pools.h"

#include "runtime/memory/block_layout.h"

namespace Zurudezave::ZAV::Zivurav {

namespace layout = Plugins::Lib::memory::block_layout;

namespace {
constexpr std::size_t block_alignment = 8;

std::uint64_t block_bytes(const void* user) { return layout::size_of(layout::start_of(user)); }
}  // namespace

received_buffer_pools::received_buffer_pools(received_buffer_limits limits) : limits_(limits) {}

unsigned received_buffer_pools::choose(std::uint64_t length)
{
    if (length <= small_class_limit) return 0;
    if (length <= medium_class_limit) return 1;
    return 2;
}

bool received_buffer_pools::allocate(received_buffer& record, std::uint32_t length)
{
    if (length > limits_.max_buffer_bytes) return false;
    // fetch_add returns the count before this buffer: with a limit of 4096, the caller that reads
    // 4095 gets the last place and one that reads 4096 steps back.
    if (held_buffers_.fetch_add(1, std::memory_order_relaxed) >= limits_.max_held_buffers) {
        held_buffers_.fetch_sub(1, std::memory_order_relaxed);
        return false;
    }
    auto& pool = pools_[choose(length)];
    void* block = pool.alloc(length, block_alignment);
    if (!block) {
        held_buffers_.fetch_sub(1, std::memory_order_relaxed);
        return false;
    }
    // Counted as the whole block: a recycled one may be up to twice the request.
    const std::uint64_t bytes = block_bytes(block);
    if (held_bytes_.fetch_add(bytes, std::memory_order_relaxed) + bytes > limits_.max_held_bytes) {
        held_bytes_.fetch_sub(bytes, std::memory_order_relaxed);
        held_buffers_.fetch_sub(1, std::memory_order_relaxed);
        pool.free(block);
        return false;
    }
    record.len = length;
    record.buf = static_cast<std::uint8_t*>(block);
    record.filled_len = 0;
    return true;
}

void received_buffer_pools::give_back(received_buffer& record)
{
    if (record.buf) {
        held_bytes_.fetch_sub(block_bytes(record.buf), std::memory_order_relaxed);
        held_buffers_.fetch_sub(1, std::memory_order_relaxed);
        // record.len must still be the length given to allocate, or the block lands in another
        // class's pool.
        pools_[choose(record.len)].free(record.buf);
    }
    record.len = 0;
    record.buf = nullptr;
    record.filled_len = 0;
    record.unscrambled_allowed = 0;
}

void received_buffer_pools::drain()
{
    // The held counters stay as they are, since recycled blocks left them in give_back.
    for (auto& pool : pools_) pool.drain();
}

}  // namespace Zurudezave::ZAV::Zivurav
