#pragma once
// The connection's received-buffer pools: three recycling allocators by size
// class (up to 16,384 bytes, up to 65,536 bytes, larger), so that a steady
// stream of like-sized messages makes no heap calls.
//
// What a peer can make a connection hold here is bounded: one buffer is at
// most max_buffer_bytes long, and the buffers handed out and not yet given
// back (queued for the client thread or being filled) are at most
// max_held_buffers and, counted in whole blocks, max_held_bytes. An
// allocation past a bound fails; the producer then drops the message, as it
// does when the heap gives nothing. The recycle rings hold only blocks that
// were handed out before, so they keep at most what the bounds let out:
// max_held_bytes for the large class and 256 blocks each of the two small ones.
#include "recv/receiver/transports/received_buffer.h"
#include "runtime/memory/block_pool.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace Zurudezave::ZAV::Zivurav {

struct received_buffer_limits {
    // The largest message of a 4K stream with room to spare: a 3840 x 2160
    // picture of 4 bytes per pixel (33,177,600 bytes), more than any of its
    // compressed frames (a few MB at the highest quality), plus headers and
    // the 32 bytes of slack every block carries.
    std::uint32_t max_buffer_bytes = 32u << 20;
    // Four of the largest messages, or about a second of a 4K intra stream
    // at 1 Gbit/s, waiting for the client thread.
    std::uint64_t max_held_bytes = std::uint64_t(128) << 20;
    // A 4K stream with audio and metadata sends a few hundred messages a
    // second, and the queue is pruned or waited on well before this; it keeps
    // a flood of tiny messages from growing the queue without end.
    std::uint32_t max_held_buffers = 4096;
};

class received_buffer_pools {
public:
    explicit received_buffer_pools(received_buffer_limits limits = {});
    ~received_buffer_pools() = default;
    received_buffer_pools(const received_buffer_pools&) = delete;
    received_buffer_pools& operator=(const received_buffer_pools&) = delete;

    static constexpr std::uint32_t small_class_limit = 16384;
    static constexpr std::uint32_t medium_class_limit = 65536;
    // The size class of a length: 0, 1 or 2.
    static unsigned choose(std::uint64_t length);

    // A block of length bytes aligned to 8: record.len = length, record.buf
    // = the block, filled 0. false (record untouched) past a bound or when
    // the heap gives nothing. Safe from any thread.
    bool allocate(received_buffer& record, std::uint32_t length);
    // Back to the pool of the record's size class; the record's length,
    // data, filled length and unscrambled flag are cleared. A record without
    // a block is only cleared. Safe from any thread.
    void give_back(received_buffer& record);
    // Frees every recycled block of the three pools to the heap.
    void drain();

    const received_buffer_limits& limits() const { return limits_; }
    std::uint64_t held_bytes() const { return held_bytes_.load(std::memory_order_relaxed); }
    std::uint32_t held_buffers() const { return held_buffers_.load(std::memory_order_relaxed); }
    // For tests: the pool of a size class.
    const Plugins::Lib::memory::block_pool& pool(unsigned size_class) const { return pools_[size_class]; }

private:
    const received_buffer_limits limits_;
    // The bounds above keep what the rings can hold, so every block is
    // recycled while there is room: no 256th give-back reaches the heap.
    std::array<Plugins::Lib::memory::block_pool, 3> pools_{
        {{Plugins::Lib::memory::block_pool::e_trim::when_full},
         {Plugins::Lib::memory::block_pool::e_trim::when_full},
         {Plugins::Lib::memory::block_pool::e_trim::when_full}}};
    std::atomic<std::uint64_t> held_bytes_{0};
    std::atomic<std::uint32_t> held_buffers_{0};
};

}  // namespace Zurudezave::ZAV::Zivurav
