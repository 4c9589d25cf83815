#include "platform/heap/private_heap.h"

#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <new>

namespace platform {

namespace {

// Every block carries its links in front of it, so that destroying the heap
// can find the blocks its users never gave back. 16 bytes keep the C heap's
// 16-byte alignment for the caller's bytes.
struct block_links {
    block_links* prev;
    block_links* next;
};
static_assert(sizeof(block_links) == 16);

}  // namespace

struct private_heap::state {
    mutable std::mutex lock;
    block_links* first = nullptr;
    std::size_t count = 0;
};

private_heap::~private_heap() { destroy(); }

bool private_heap::create()
{
    if (state_.load(std::memory_order_acquire)) return true;
    state* s = new (std::nothrow) state;
    if (!s) return false;
    state_.store(s, std::memory_order_release);
    return true;
}

bool private_heap::created() const { return state_.load(std::memory_order_acquire) != nullptr; }

void* private_heap::allocate(std::size_t size)
{
    state* s = state_.load(std::memory_order_acquire);
    if (!s || size > SIZE_MAX - sizeof(block_links)) return nullptr;
    auto* links = static_cast<block_links*>(std::malloc(sizeof(block_links) + size));
    if (!links) return nullptr;
    std::lock_guard guard(s->lock);
    links->prev = nullptr;
    links->next = s->first;
    if (s->first) s->first->prev = links;
    s->first = links;
    ++s->count;
    return links + 1;
}

void private_heap::free(void* block)
{
    state* s = state_.load(std::memory_order_acquire);
    if (!block || !s) return;
    block_links* links = static_cast<block_links*>(block) - 1;
    {
        std::lock_guard guard(s->lock);
        if (links->prev)
            links->prev->next = links->next;
        else
            s->first = links->next;
        if (links->next) links->next->prev = links->prev;
        --s->count;
    }
    std::free(links);
}

void private_heap::destroy()
{
    state* s = state_.exchange(nullptr, std::memory_order_acq_rel);
    if (!s) return;
    for (block_links* links = s->first; links;) {
        block_links* next = links->next;
        std::free(links);
        links = next;
    }
    delete s;
}

std::size_t private_heap::blocks_in_use() const
{
    state* s = state_.load(std::memory_order_acquire);
    if (!s) return 0;
    std::lock_guard guard(s->lock);
    return s->count;
}

}  // namespace platform
