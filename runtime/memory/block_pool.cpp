/*
 * Hands out aligned blocks and keeps freed ones in a bounded ring for reuse. alloc takes the
 * oldest block from the ring, releases those of unsuitable size and turns to the heap once the
 * ring is empty; free finds the block through the pointer stored just before the user address,
 * then puts it in the ring or releases it. The size header decides which heap takes a block back,
 * so it must stay as first written. Two tickets count enqueues and dequeues, and each slot's
 * sequence tells which ticket may use it next.
 */
#include "runtime/memory/block_pool.h"

#include "runtime/memory/block_layout.h"

#include <emmintrin.h>

#include <cstdint>
#include <cstdlib>
#include <new>

namespace Zurudezave::ZAV::Plugins::Lib::memory {

static_assert(sizeof(std::size_t) == 8, "block sizes are 64-bit");

namespace {

// The slack lets the slots start at the storage's first 8-byte boundary.
constexpr std::size_t ring_storage_bytes = block_pool::ring_size * 16 + 7;
constexpr std::uint32_t ring_mask = block_pool::ring_size - 1;

// The signed difference of wrapping counters keeps their order across the wrap: sequence 2 and
// ticket 0xFFFFFFFF give 3.
inline std::int32_t ticket_distance(std::uint32_t sequence, std::uint32_t ticket)
{
    return static_cast<std::int32_t>(sequence - ticket);
}

}  // namespace

block_pool::block_pool(e_trim trim) : trim_(trim)
{
    ring_storage_ = std::malloc(ring_storage_bytes);
    if (!ring_storage_) throw std::bad_alloc();
    const auto base = (reinterpret_cast<std::uintptr_t>(ring_storage_) + 7) & ~std::uintptr_t(7);
    ring_slots_ = reinterpret_cast<slot*>(base);
    for (std::uint32_t i = 0; i < ring_size; ++i) {
        slot* s = new (&ring_slots_[i]) slot;
        // A sequence equal to the ticket marks a slot as free for that enqueue, so slot i first
        // serves ticket i.
        s->sequence.store(i, std::memory_order_relaxed);
        s->block = nullptr;
    }
    enqueue_ticket_.store(0, std::memory_order_relaxed);
    dequeue_ticket_.store(0, std::memory_order_relaxed);
}

block_pool::~block_pool()
{
    // Recycled blocks of 16 KiB and more belong to the private heap, so the ring is emptied before
    // that heap is destroyed.
    drain();
    while (dequeue()) {
    }
    for (std::uint32_t i = 0; i < ring_size; ++i) ring_slots_[i].~slot();
    std::free(ring_storage_);
    private_heap_.destroy();
}

// Winning the exchange gives this thread the slot. The block is written before the release store
// of t + 1, the value a dequeue waits for: ticket 300 fills slot 44 and leaves 301 there.
bool block_pool::enqueue(void* block)
{
    std::uint32_t t = enqueue_ticket_.load(std::memory_order_relaxed);
    for (;;) {
        slot& s = ring_slots_[t & ring_mask];
        const std::int32_t d = ticket_distance(s.sequence.load(std::memory_order_acquire), t);
        if (d == 0) {
            if (enqueue_ticket_.compare_exchange_weak(t, t + 1, std::memory_order_relaxed)) {
                s.block = block;
                s.sequence.store(t + 1, std::memory_order_release);
                return true;
            }
            // t now holds the ticket the exchange saw.
            _mm_pause();
        } else if (d < 0) {
            // The block of one turn ago is not fully taken out yet: ticket 256 finds slot 0 still
            // at sequence 1, a distance of -255.
            return false;  // full
        } else {
            _mm_pause();
            t = enqueue_ticket_.load(std::memory_order_relaxed);
        }
    }
}

void* block_pool::dequeue()
{
    std::uint32_t t = dequeue_ticket_.load(std::memory_order_relaxed);
    for (;;) {
        slot& s = ring_slots_[t & ring_mask];
        const std::int32_t d = ticket_distance(s.sequence.load(std::memory_order_acquire), t + 1);
        if (d == 0) {
            if (dequeue_ticket_.compare_exchange_weak(t, t + 1, std::memory_order_relaxed)) {
                // Read before the store below, after which an enqueue may overwrite the slot.
                void* block = s.block;
                // Frees the slot for the enqueue one full turn later.
                s.sequence.store(t + ring_size, std::memory_order_release);
                return block;
            }
            _mm_pause();
        } else if (d < 0) {
            return nullptr;  // empty
        } else {
            _mm_pause();
            t = dequeue_ticket_.load(std::memory_order_relaxed);
        }
    }
}

void block_pool::release(void* block) { heap_free(block, block_layout::size_of(block)); }

void* block_pool::alloc(std::size_t len, std::size_t align)
{
    if (align == 0 || (align & (align - 1)) != 0) return nullptr;
    // needed = align + 11 + max(len + 8, 4), that is len + align + 19; a
    // length so large that the sum wraps would give a block far too small.
    if (len > SIZE_MAX - 19 || align > SIZE_MAX - 19 - len) return nullptr;
    // For len 100 and align 16 this is 135. The user address lies at most align + 15 = 31 bytes
    // past the start, so the caller's bytes end by 131.
    const std::size_t needed = align + 11 + (len + 8 > 4 ? len + 8 : 4);

    void* block;
    for (;;) {
        block = dequeue();
        if (!block) {
            block = heap_alloc(needed);
            if (!block) return nullptr;
            block_layout::set_size(block, needed);
            break;
        }
        // A need of 135 accepts blocks of 135 to 270 bytes. Others are released and the next is
        // tried, so one call may empty the ring before it asks the heap.
        const std::uint64_t size = block_layout::size_of(block);
        // needed <= size <= 2 x needed, written so that it cannot wrap.
        if (size >= needed && size - needed <= needed) break;
        release(block);
    }
    // Done for recycled blocks too, since another alignment can move the user address; the size
    // header keeps the block's real size, not this request's.
    void* user = block_layout::user_address(block, align);
    block_layout::set_start(user, block);
    return user;
}

void block_pool::free(void* p)
{
    if (!p) return;
    void* block = block_layout::start_of(p);
    const std::uint32_t count = static_cast<std::uint32_t>(free_count_.fetch_add(1, std::memory_order_relaxed)) + 1u;
    // The 256th, 512th, ... free reaches the heap even when the ring has room.
    if ((trim_ == e_trim::every_256th && (count & ring_mask) == 0) || !enqueue(block)) release(block);
}

void block_pool::drain()
{
    while (void* block = dequeue()) release(block);
}

void* block_pool::heap_alloc(std::size_t size)
{
    // heap_free applies the same threshold to the size header, so a block returns to the heap it
    // came from. The size is the whole block's: at align 16, a len of 16,349 already makes 16,384
    // and uses the private heap.
    if (size < private_heap_threshold) return std::malloc(size);
    std::call_once(heap_once_, [this] {
        if (!private_heap_.create()) std::abort();  // the pool cannot work without it
    });
    return private_heap_.allocate(size);
}

void block_pool::heap_free(void* block, std::size_t size)
{
    if (size < private_heap_threshold)
        std::free(block);
    else
        private_heap_.free(block);
}

void block_pool::add_user() { users_.fetch_add(1, std::memory_order_acq_rel); }

void block_pool::remove_user()
{
    // fetch_sub returns the count before the change, so 1 means that the last user has just left.
    if (users_.fetch_sub(1, std::memory_order_acq_rel) == 1) drain();
}

}  // namespace Zurudezave::ZAV::Plugins::Lib::memory
