/*
 * Hands out fixed-size blocks from a lock-free stack of freed ones, turning to the heap when it is
 * empty. A link sits before the caller's bytes; free pushes it and malloc pops it, by
 * compare-exchange on one head word. Popped memory returns to the heap only through the
 * destructor, once pushed back.
 */
#include "kelvo/ipc/memory_pool.h"

#include <cstdlib>
#include <new>

namespace Kelvo::Zuzuzerodured3 {

struct memory_pool::link {
    std::atomic<link*> next;
    char padding[8];
};

namespace {

constexpr uint64_t pointer_bits = (uint64_t(1) << 48) - 1;
constexpr size_t header = 16;

template <class T>
T* pointer_of(uint64_t head)
{
    return reinterpret_cast<T*>(uintptr_t(head & pointer_bits));
}

// The top 16 bits count changes and wrap from 0xFFFF to 0; a null pointer keeps the count going
// too.
uint64_t head_of(const void* p, uint64_t previous)
{
    return (uintptr_t(p) & pointer_bits) | ((previous & ~pointer_bits) + (uint64_t(1) << 48));
}

}  // namespace

memory_pool::memory_pool(int block_size, const char* name) : m_block_size(block_size), m_name(name) {}

// Reaches only blocks on the stack, so those still handed out are not freed.
memory_pool::~memory_pool()
{
    link* l = pointer_of<link>(m_head.exchange(0));
    while (l) {
        link* next = l->next.load(std::memory_order_relaxed);
        l->~link();
        std::free(l);
        l = next;
    }
}

void* memory_pool::malloc()
{
    uint64_t head = m_head.load(std::memory_order_acquire);
    while (link* l = pointer_of<link>(head)) {
        // The block stays ours even when another thread pops it first, so
        // reading its link is safe; the count in the head catches reuse.
        link* next = l->next.load(std::memory_order_relaxed);
        if (m_head.compare_exchange_weak(head, next ? head_of(next, head) : head_of(nullptr, head),
                                         std::memory_order_acq_rel, std::memory_order_acquire))
            return reinterpret_cast<uint8_t*>(l) + header;
    }
    // aligned_alloc wants a multiple of the alignment: a block size of 20 gives 36, rounded up to
    // 48.
    const size_t size = header + size_t(m_block_size < 16 ? 16 : m_block_size);
    void* raw = std::aligned_alloc(16, (size + 15) & ~size_t(15));
    if (!raw) return nullptr;
    new (raw) link{{nullptr}, {}};
    return static_cast<uint8_t*>(raw) + header;
}

void memory_pool::free(void* block)
{
    if (!block) return;
    auto* l = reinterpret_cast<link*>(static_cast<uint8_t*>(block) - header);
    uint64_t head = m_head.load(std::memory_order_relaxed);
    do {
        // Rewritten on each retry, as a failed exchange reloads head.
        l->next.store(pointer_of<link>(head), std::memory_order_relaxed);
    } while (!m_head.compare_exchange_weak(head, head_of(l, head), std::memory_order_release,
                                           std::memory_order_relaxed));
}

}  // namespace Kelvo::Zuzuzerodured3
