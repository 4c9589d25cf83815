#pragma once
// The standard-library allocator over a block pool, so that containers and
// shared pointers (control block and object in one block) draw from a pool.
// The allocator its owner constructs owns a new pool; every copy or rebind
// only uses that pool and owns nothing, so the owner must outlive them.
#include "runtime/memory/block_pool.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

namespace Zurudezave::ZAV::Plugins::Lib::memory {

template <class T>
class allocator {
public:
    using value_type = T;

    // Owns a pool of its own.
    allocator() : owned_pool_(std::make_unique<block_pool>()), pool_(owned_pool_.get()) {}
    // Uses a pool that lives elsewhere.
    explicit allocator(block_pool& pool) noexcept : pool_(&pool) {}

    allocator(const allocator& other) noexcept : pool_(other.pool_) {}
    template <class U>
    allocator(const allocator<U>& other) noexcept : pool_(other.pool())
    {
    }
    // A move hands the ownership on, so that a container moved out of its
    // owner keeps its pool alive.
    allocator(allocator&& other) noexcept : owned_pool_(std::move(other.owned_pool_)), pool_(other.pool_) {}
    allocator& operator=(const allocator&) = delete;
    allocator& operator=(allocator&&) = delete;

    T* allocate(std::size_t n)
    {
        if (n > SIZE_MAX / sizeof(T)) throw std::bad_array_new_length();
        void* p = pool_->alloc(n * sizeof(T), alignof(T));
        if (!p) throw std::bad_alloc();
        return static_cast<T*>(p);
    }
    void deallocate(T* p, std::size_t) noexcept { pool_->free(p); }

    block_pool* pool() const noexcept { return pool_; }
    bool owns_pool() const noexcept { return owned_pool_ != nullptr; }

    template <class U>
    bool operator==(const allocator<U>& other) const noexcept
    {
        return pool_ == other.pool();
    }

private:
    std::unique_ptr<block_pool> owned_pool_;
    block_pool* pool_;
};

}  // namespace Zurudezave::ZAV::Plugins::Lib::memory
