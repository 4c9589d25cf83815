#pragma once
// The typed CPU image: a mip chain of elements of one pixel type (or plain
// bytes), each level in a block of its own, in CPU memory or in a memory
// pool, owned or wrapping the caller's memory; and array_subrect, a region of
// one level. An owning image is move-only. A level that cannot be allocated
// releases every level taken before it and throws std::bad_alloc. The pixel
// transfers of typed images with textures (texture.h) and render
// destinations (output.h) are those of image_transfer.h.
#include "kelvo/opengl/image_transfer.h"
#include "kelvo/opengl/memory_pool.h"
#include "kelvo/opengl/mipmap_levels.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <stdexcept>
#include <type_traits>
#include <vector>

namespace Kelvo::OpenGL {

namespace detail {
template <class T, class = void>
struct element_class {
    static constexpr bool compressed = false;
    static constexpr int bytes = int(sizeof(T));
};
template <class T>
struct element_class<T, std::void_t<decltype(T::compressed)>> {
    static constexpr bool compressed = T::compressed;
    static constexpr int bytes = T::bytes;
};
}  // namespace detail

template <class T>
class array;
template <class T>
class texture;

template <class T>
struct array_subrect {
    array<T>* parent;
    int xres, yres, zres;
    int xoffset, yoffset, zoffset;
    int mipmap_level;

    // Reads a destination's pixels (the whole one from (0, 0)) into this
    // region, bottom row first, cut to the region and to what its level
    // holds from its origin.
    void operator=(const output::base_subrect& source) {
        if (parent) transfer::read_back(source, transfer::source_of(*parent), transfer::box_of(*this), mipmap_level);
    }
    void operator=(const output::base& source) {
        if (parent) transfer::read_back(source, transfer::source_of(*parent), transfer::box_of(*this), mipmap_level);
    }
};

template <class T>
class array {
public:
    static constexpr bool compressed = detail::element_class<T>::compressed;
    static constexpr int element_bytes = detail::element_class<T>::bytes;
    static constexpr std::uint64_t no_memory = ~std::uint64_t(0);

    // Wraps the caller's memory at `data` as level 0; other levels have none.
    array(T* data, int xres, int yres, int zres, int no_mipmap_levels)
        : m_xres(xres), m_yres(yres), m_zres(zres), m_no_mipmap_levels(count(xres, yres, zres, no_mipmap_levels)),
          m_levels(std::size_t(m_no_mipmap_levels), no_memory) {
        m_levels[0] = reinterpret_cast<std::uintptr_t>(data);
    }
    // Wraps memory at `data` inside the pool's current mapping.
    array(memory::pool& pool, T* data, int xres, int yres, int zres, int no_mipmap_levels)
        : m_xres(xres), m_yres(yres), m_zres(zres), m_no_mipmap_levels(count(xres, yres, zres, no_mipmap_levels)),
          m_levels(std::size_t(m_no_mipmap_levels), no_memory), m_pool(&pool) {
        m_levels[0] = pool.unbind(data);
    }
    // Allocates and owns every level, each `extra_bytes` longer than its pixels.
    array(int xres, int yres, int zres, int no_mipmap_levels, int extra_bytes)
        : m_extra_bytes(extra_bytes), m_xres(xres), m_yres(yres), m_zres(zres),
          m_no_mipmap_levels(count(xres, yres, zres, no_mipmap_levels)),
          m_levels(std::size_t(m_no_mipmap_levels), no_memory), m_owner(true) {
        allocate_levels();
    }
    array(memory::pool& pool, int xres, int yres, int zres, int no_mipmap_levels, int extra_bytes)
        : m_extra_bytes(extra_bytes), m_xres(xres), m_yres(yres), m_zres(zres),
          m_no_mipmap_levels(count(xres, yres, zres, no_mipmap_levels)),
          m_levels(std::size_t(m_no_mipmap_levels), no_memory), m_owner(true), m_pool(&pool) {
        allocate_levels();
    }
    // Every level of a texture of this pixel type in levels of its own (on
    // the heap, or in the pool), downloaded: the texture's size (each at
    // least 1; a depth other than a cube map's -6 below 2 gives 1) and its
    // level count. A level that GL would write past its image level (the
    // higher levels of array textures, which keep every layer) is zeroed.
    // texture.h must be included to use them.
    explicit array(const texture<T>& source) : array(nullptr, source) {}
    array(memory::pool& pool, const texture<T>& source) : array(&pool, source) {}
    ~array() { release(); }
    array(array&& o) noexcept
        : m_extra_bytes(o.m_extra_bytes), m_xres(o.m_xres), m_yres(o.m_yres), m_zres(o.m_zres),
          m_no_mipmap_levels(o.m_no_mipmap_levels), m_levels(std::move(o.m_levels)), m_owner(o.m_owner),
          m_pool(o.m_pool) {
        o.m_levels.clear();
        o.m_owner = false;
    }
    array& operator=(array&& o) noexcept {
        if (this != &o) {
            release();
            m_extra_bytes = o.m_extra_bytes;
            m_xres = o.m_xres;
            m_yres = o.m_yres;
            m_zres = o.m_zres;
            m_no_mipmap_levels = o.m_no_mipmap_levels;
            m_levels = std::move(o.m_levels);
            m_owner = o.m_owner;
            m_pool = o.m_pool;
            o.m_levels.clear();
            o.m_owner = false;
        }
        return *this;
    }
    array(const array&) = delete;
    array& operator=(const array&) = delete;

    int xres() const { return m_xres; }
    int yres() const { return m_yres; }
    int zres() const { return m_zres; }
    int xres(int level) const { return level_x(level); }
    int yres(int level) const { return level_y(level); }
    int zres(int level) const { return level_z(level); }
    int no_mipmap_levels() const { return m_no_mipmap_levels; }
    int extra_bytes() const { return m_extra_bytes; }
    bool owner() const { return m_owner; }
    memory::pool* pool() const { return m_pool; }
    std::uint64_t level_entry(int level) const { return m_levels[std::size_t(level)]; }
    // One entry per level: what the pixel transfers address.
    const std::uint64_t* level_entries() const { return m_levels.data(); }

    // Elements (blocks for a block type) of a level; -1: of all levels.
    int size(int level) const {
        if (level == -1) {
            std::int32_t sum = 0;
            for (int l = 0; l < m_no_mipmap_levels; ++l) sum = std::int32_t(std::uint32_t(sum) + std::uint32_t(size(l)));
            return sum;
        }
        return std::int32_t(std::uint32_t(units_x(level)) * std::uint32_t(units_y(level)) * std::uint32_t(level_z(level)));
    }
    std::uint64_t size_in_bytes(int level) const {
        if (level == -1) {
            std::uint64_t sum = 0;
            for (int l = 0; l < m_no_mipmap_levels; ++l) sum += size_in_bytes(l);
            return sum;
        }
        return std::uint64_t(units_x(level)) * std::uint64_t(units_y(level)) * std::uint64_t(level_z(level)) *
               std::uint64_t(element_bytes);
    }
    memory::pool_subrect allocation(int level) const {
        const std::uint64_t entry = m_levels[std::size_t(level)];
        if (m_pool) return memory::pool_subrect(m_pool, entry, size_in_bytes(level));
        return memory::pool_subrect(reinterpret_cast<const void*>(std::uintptr_t(entry)), size_in_bytes(level));
    }
    // The element (block) holding pixel (x, y, z) of the level.
    unsigned char* operator()(int x, int y, int z, int level) {
        return const_cast<unsigned char*>(static_cast<const array*>(this)->operator()(x, y, z, level));
    }
    const unsigned char* operator()(int x, int y, int z, int level) const {
        const std::uint64_t entry = m_levels[std::size_t(level)];
        const unsigned char* base =
            m_pool ? static_cast<const unsigned char*>(static_cast<const memory::pool*>(m_pool)->map(entry))
                   : reinterpret_cast<const unsigned char*>(std::uintptr_t(entry));
        std::int32_t index;
        if constexpr (compressed)
            index = (z * units_y(level) + y / 4) * units_x(level) + x / 4;
        else
            index = (z * level_y(level) + y) * level_x(level) + x;
        return base + std::int64_t(index) * element_bytes;
    }
    // The whole of a level as a region.
    array_subrect<T> subrect(int level = 0) {
        return {this, level_x(level), level_y(level), level_z(level), 0, 0, 0, level};
    }

    // Reads a destination's pixels (the whole one from (0, 0)) into level 0
    // from its origin, as array_subrect does.
    void operator=(const output::base_subrect& source) {
        transfer::read_back(source, transfer::source_of(*this), transfer::level_box(*this, 0), 0);
    }
    void operator=(const output::base& source) {
        transfer::read_back(source, transfer::source_of(*this), transfer::level_box(*this, 0), 0);
    }

private:
    // A negative level count fails with std::length_error before anything is
    // allocated; a count of 0 gives no level.
    array(memory::pool* pool, const texture<T>& source)
        : m_xres(std::max(1, source.xres())), m_yres(std::max(1, source.yres())),
          m_zres(source.zres() > 1 || source.zres() == -6 ? source.zres() : 1),
          m_no_mipmap_levels(source.no_mipmap_levels()), m_levels(levels_of(source.no_mipmap_levels()), no_memory),
          m_owner(true), m_pool(pool) {
        allocate_levels();
        copy_from(source);
    }
    static std::size_t levels_of(int count) {
        if (count < 0) throw std::length_error("array: negative level count");
        return std::size_t(count);
    }
    // Downloads every level of the texture into the level of the same number.
    void copy_from(const texture<T>& source) {
        transfer::download_levels(source, T::id, transfer::source_of(*this));
    }

    static int count(int xres, int yres, int zres, int levels) {
        return levels > 0 ? levels : get_mipmap_no_levels(xres, yres, zres);
    }
    int level_x(int l) const { return (m_xres >> (l & 31)) > 1 ? m_xres >> (l & 31) : 1; }
    int level_y(int l) const { return (m_yres >> (l & 31)) > 1 ? m_yres >> (l & 31) : 1; }
    int level_z(int l) const { return m_zres == -6 ? 6 : ((m_zres >> (l & 31)) > 1 ? m_zres >> (l & 31) : 1); }
    int units_x(int l) const { return compressed ? (level_x(l) + 3) / 4 : level_x(l); }
    int units_y(int l) const { return compressed ? (level_y(l) + 3) / 4 : level_y(l); }

    void allocate_levels() {
        for (int l = 0; l < m_no_mipmap_levels; ++l) {
            const std::uint64_t bytes = size_in_bytes(l) + std::uint64_t(m_extra_bytes > 0 ? m_extra_bytes : 0);
            std::uint64_t entry;
            if (m_pool) {
                entry = m_pool->alloc(bytes);
            } else {
                void* p = std::aligned_alloc(16, (bytes + 15) & ~std::uint64_t(15));
                entry = p ? reinterpret_cast<std::uintptr_t>(p) : no_memory;
            }
            if (entry == no_memory) {
                release();
                throw std::bad_alloc();
            }
            m_levels[std::size_t(l)] = entry;
        }
    }
    void release() {
        if (m_owner) {
            for (std::uint64_t& entry : m_levels) {
                if (entry == no_memory) continue;
                if (m_pool)
                    m_pool->free(entry);
                else
                    std::free(reinterpret_cast<void*>(std::uintptr_t(entry)));
            }
        }
        for (std::uint64_t& entry : m_levels) entry = no_memory;
        m_levels.clear();
    }

    int m_extra_bytes = 0;
    int m_xres, m_yres, m_zres;
    int m_no_mipmap_levels;
    std::vector<std::uint64_t> m_levels;
    bool m_owner = false;
    memory::pool* m_pool = nullptr;
};

namespace transfer {
template <class T>
image_source source_of(const array<T>& a) {
    return {T::id, a.xres(), a.yres(), a.zres(), a.no_mipmap_levels(), a.level_entries(), a.pool()};
}
template <class T>
box level_box(const array<T>& a, int level) {
    return {0, 0, 0, a.xres(level), a.yres(level), a.zres(level)};
}
template <class T>
box box_of(const array_subrect<T>& r) {
    return {r.xoffset, r.yoffset, r.zoffset, r.xres, r.yres, r.zres};
}
}  // namespace transfer

}  // namespace Kelvo::OpenGL
