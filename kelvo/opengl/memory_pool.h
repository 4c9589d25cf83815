#pragma once
// GPU memory pools: one GL buffer object sub-allocated by byte offset on the
// CPU, its data store made lazily at the high-water mark of the allocations,
// and ranges (pool_subrect) in a pool or in CPU memory that copy bytes
// between any pair. A pool owns its buffer and is move-only; assigning one
// pool or range to another copies bytes.
#include "kelvo/opengl/export.h"

#include <cstdint>
#include <vector>

namespace Kelvo::OpenGL::memory {

class pool;

class KELVO_OPENGL_API pool_subrect {
public:
    pool_subrect() = default;
    pool_subrect(pool* parent, std::uint64_t offset, std::uint64_t size)
        : m_parent(parent), m_offset(offset), m_size(size) {}
    pool_subrect(const void* data, std::uint64_t size)
        : m_offset(reinterpret_cast<std::uintptr_t>(data)), m_size(size) {}
    pool_subrect(const pool_subrect&) = default;

    std::uint64_t offset() const { return m_offset; }
    std::uint64_t size() const { return m_size; }
    pool* parent() { return m_parent; }
    const pool* parent() const { return m_parent; }
    explicit operator bool() const { return m_size != 0; }

    pool_subrect subrect(std::uint64_t offset, std::uint64_t size) const {
        return {m_parent, m_offset + offset, size};
    }
    pool_subrect subrect() const { return *this; }
    void free();
    // Takes over where the other range is (assignment would copy its bytes).
    void move(const pool_subrect& other) {
        m_parent = other.m_parent, m_offset = other.m_offset, m_size = other.m_size;
    }
    void* operator()(std::uint64_t offset);
    const void* operator()(std::uint64_t offset) const;

    // Copies this range's size in bytes from the source.
    bool operator=(const pool_subrect& source);
    bool operator=(const pool& source);

private:
    pool* m_parent = nullptr;
    std::uint64_t m_offset = 0;
    std::uint64_t m_size = 0;
};

class KELVO_OPENGL_API pool {
public:
    static constexpr std::uint64_t alignment_default = 512;
    static constexpr std::uint64_t none = ~std::uint64_t(0);

    struct range {
        std::uint64_t offset, size;
        bool operator==(const range&) const = default;
    };

    pool(pool&& other) noexcept;
    pool(const pool&) = delete;
    // Byte copies, not bookkeeping.
    bool operator=(const pool& source);
    bool operator=(const pool_subrect& source);

    std::uint64_t alloc(std::uint64_t size);
    bool try_alloc(std::uint64_t size) const;
    pool_subrect subrect_alloc(std::uint64_t size);
    void free(std::uint64_t offset);

    std::uint64_t size() const { return max_addr(true); }
    std::uint64_t get_maximum_size() const { return max_addr(false); }
    std::uint64_t offset() const { return 0; }
    std::uint64_t alignment() const { return m_alignment; }
    std::uint64_t storage_size() const { return m_storage_size; }
    unsigned int buffer() const { return m_buffer; }
    unsigned int target() const { return m_buffer_target; }
    unsigned int usage() const { return m_usage; }
    bool persistent() const { return m_persistent; }
    const std::vector<range>& free_ranges() const { return m_free_ranges; }

    void flush();
    void* map(std::uint64_t offset);
    const void* map(std::uint64_t offset) const;
    void* operator()(std::uint64_t offset) { return map(offset); }
    const void* operator()(std::uint64_t offset) const { return map(offset); }
    void unmap() const;
    bool is_mapped() const { return m_mapping != nullptr; }
    bool is_mapped_persistant() const { return m_persistent_mapping && m_mapping; }

    // For the library's image, texture and variable classes: the data
    // pointer of the next GL call on `target` (an offset when the buffer is
    // bound there, else a CPU address in the mapping).
    void* bind(unsigned int target, std::uint64_t offset) const;
    std::uint64_t unbind(const void* address) const;
    bool can_bind(unsigned int target) const { return target == m_buffer_target; }
    // The pool's own target or one of its further destinations: bind() then
    // binds the buffer there instead of handing out a mapped address.
    bool bindable(unsigned int target) const;
    bool bind_buffer_range(unsigned int target, unsigned int index, std::uint64_t offset);
    void bind_buffer_base(unsigned int index);

    pool_subrect subrect(std::uint64_t offset, std::uint64_t size) { return {this, offset, size}; }
    pool_subrect subrect() { return {this, 0, size()}; }

protected:
    pool(unsigned int target, unsigned int usage, unsigned int access, std::uint64_t size, std::uint64_t maximum_size,
         std::uint64_t alignment, bool persistent);
    ~pool();
    void add_bindable_destination(unsigned int target) { m_bindable_destinations.push_back(target); }

private:
    friend class pool_subrect;
    std::uint64_t rounded(std::uint64_t n) const;
    std::uint64_t align(std::uint64_t value) const;
    std::uint64_t max_addr(bool from_zero) const;
    void allocate() const;
    void grow_when_needed() const;
    void release_mapping() const;

    mutable unsigned int m_buffer = 0;
    unsigned int m_buffer_target;
    unsigned int m_usage;
    unsigned int m_access;
    bool m_persistent;
    std::vector<unsigned int> m_bindable_destinations;
    mutable std::uint64_t m_storage_size = 0;
    std::uint64_t m_initial_size;
    std::uint64_t m_size_limit;
    std::uint64_t m_alignment;
    mutable unsigned char* m_mapping = nullptr;
    mutable bool m_persistent_mapping = false;
    std::vector<range> m_free_ranges;
    std::vector<range> m_used_ranges;
};

// The buffer kinds: each fixes target, usage, map access, persistence and an
// extra bindable destination.
#define KELVO_OPENGL_POOL_KIND(NAME)                                                                      \
    class KELVO_OPENGL_API NAME : public pool {                                                           \
    public:                                                                                               \
        explicit NAME(std::uint64_t size = 0, std::uint64_t maximum_size = 0,                             \
                      std::uint64_t alignment = alignment_default);                                       \
        NAME(NAME&&) noexcept = default;                                                                  \
        NAME& operator=(const NAME& source) {                                                             \
            pool::operator=(static_cast<const pool&>(source));                                            \
            return *this;                                                                                 \
        }                                                                                                 \
        using pool::operator=;                                                                            \
    };

namespace general {
KELVO_OPENGL_POOL_KIND(download)
KELVO_OPENGL_POOL_KIND(upload)
namespace persistant {
KELVO_OPENGL_POOL_KIND(download)
KELVO_OPENGL_POOL_KIND(upload)
}  // namespace persistant
}  // namespace general
namespace index {
KELVO_OPENGL_POOL_KIND(constant)
KELVO_OPENGL_POOL_KIND(dynamic)
KELVO_OPENGL_POOL_KIND(stream)
}  // namespace index
namespace pixel {
KELVO_OPENGL_POOL_KIND(download)
KELVO_OPENGL_POOL_KIND(upload)
namespace persistant {
KELVO_OPENGL_POOL_KIND(download)
KELVO_OPENGL_POOL_KIND(upload)
}  // namespace persistant
namespace gpu_memory {
KELVO_OPENGL_POOL_KIND(download)
KELVO_OPENGL_POOL_KIND(upload)
}  // namespace gpu_memory
}  // namespace pixel
namespace shader_storage {
KELVO_OPENGL_POOL_KIND(download)
KELVO_OPENGL_POOL_KIND(upload)
namespace persistant {
KELVO_OPENGL_POOL_KIND(download)
KELVO_OPENGL_POOL_KIND(upload)
}  // namespace persistant
}  // namespace shader_storage
namespace uniform {
KELVO_OPENGL_POOL_KIND(upload)
namespace persistant {
KELVO_OPENGL_POOL_KIND(upload)
}  // namespace persistant
}  // namespace uniform
namespace vertex {
KELVO_OPENGL_POOL_KIND(constant)
KELVO_OPENGL_POOL_KIND(dynamic)
KELVO_OPENGL_POOL_KIND(stream)
KELVO_OPENGL_POOL_KIND(r2vb)
}  // namespace vertex

#undef KELVO_OPENGL_POOL_KIND

}  // namespace Kelvo::OpenGL::memory
