#pragma once
// A recycling block allocator. Freed blocks wait in a lock-free ring of 256
// entries and go out again to the next request of a similar size, so that a
// steady stream of like-sized buffers makes no calls into the system heap.
// Blocks of 16 KiB and more come from the pool's own private heap (made on
// first need), smaller ones from the C heap. Every operation but
// construction and destruction is safe from any number of threads at once.
#include "platform/heap/private_heap.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>

namespace Zurudezave::ZAV::Plugins::Lib::memory {

class block_pool {
public:
    // When a freed block goes back to the heap although the ring has room.
    enum class e_trim : std::uint8_t {
        // Every 256th free, so that the heap sees the pool's blocks turn over.
        every_256th,
        // Never: a pool whose users bound what they hold (the received-buffer
        // pools) recycles all of it, and a steady stream makes no heap call.
        when_full,
    };

    block_pool(e_trim trim = e_trim::every_256th);
    ~block_pool();
    block_pool(const block_pool&) = delete;
    block_pool& operator=(const block_pool&) = delete;

    // len usable bytes aligned to align (a power of two; 8 or 16 in the
    // library). Null when the heap cannot supply the block, when align is not
    // a power of two, or when the block's size would not fit in 64 bits.
    void* alloc(std::size_t len, std::size_t align);
    // Takes back a pointer from alloc of this pool; null is ignored.
    void free(void* p);
    // Gives every recycled block back to its heap; the pool stays usable.
    void drain();

    // The heap choice by block size: under 16,384 bytes the C heap, else the
    // private heap, made on first use.
    void* heap_alloc(std::size_t size);
    void heap_free(void* block, std::size_t size);

    // A process-wide pool counts its users; the last to leave drains it, so an
    // idle process holds no recycled blocks.
    void add_user();
    void remove_user();

    static constexpr std::size_t ring_size = 256;
    static constexpr std::size_t private_heap_threshold = 16384;

private:
    friend struct block_pool_probe;

    struct slot {
        std::atomic<std::uint32_t> sequence;
        void* block;
    };
    static_assert(sizeof(slot) == 16);

    bool enqueue(void* block);
    void* dequeue();
    void release(void* block);  // back to the heap its size header names

    const e_trim trim_;
    platform::private_heap private_heap_;
    std::once_flag heap_once_;
    std::atomic<std::int32_t> users_{0};
    slot* ring_slots_ = nullptr;
    void* ring_storage_ = nullptr;
    // The freeing and the allocating side usually run on different threads:
    // each ticket (and the free count beside the enqueue ticket) has a cache
    // line of its own, so that one side's atomic update does not take the
    // line from under the other's.
    alignas(64) std::atomic<std::uint32_t> enqueue_ticket_{0};
    std::atomic<std::int32_t> free_count_{0};
    alignas(64) std::atomic<std::uint32_t> dequeue_ticket_{0};
};

}  // namespace Zurudezave::ZAV::Plugins::Lib::memory
