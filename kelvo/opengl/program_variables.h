#pragma once
// A named set of program inputs (uniform values, block ranges, vertex data)
// independent of any one program, each var with a change counter so that a
// program re-sends a uniform only when it changed since it last sent it from
// this set. The set owns its vars and is move-only.
#include "kelvo/opengl/array.h"
#include "kelvo/opengl/device_state.h"
#include "kelvo/opengl/export.h"
#include "kelvo/opengl/memory_pool.h"
#include "kelvo/opengl/program_variable_traits.h"

#include <cstring>

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

namespace Kelvo::OpenGL {

class texture_base;
class texture_all;
class array_all;
class array_all_subrect;

namespace program {

class routine;

class KELVO_OPENGL_API variables {
public:
    // An image binding: the texture, its access (0: the texture's own
    // flags; 4 read, 8 write, 12 both) and the level bound.
    struct image_access {
        const texture_base* m_texture = nullptr;
        unsigned int m_access = 0;
        int m_level = 0;
    };
    struct image_read_only : image_access {
        explicit image_read_only(const texture_base& texture, int level = 0) : image_access{&texture, 4, level} {}
    };
    struct image_write_only : image_access {
        explicit image_write_only(const texture_base& texture, int level = 0) : image_access{&texture, 8, level} {}
    };
    struct image_read_write : image_access {
        explicit image_read_write(const texture_base& texture, int level = 0) : image_access{&texture, 12, level} {}
    };

    class KELVO_OPENGL_API var {
    public:
        const char* name() const { return m_name; }
        unsigned int type() const { return m_type; }
        int size() const { return m_size; }
        int components() const { return m_components; }
        bool normalized() const { return m_normalized; }
        long long change_count() const { return m_change_count; }
        memory::pool* pool() const { return m_pool; }
        std::uint64_t offset() const { return m_offset; }

        glm::vec4 get_vec4() const;
        glm::bvec4 get_bvec4() const;
        bool get_bool() const;
        unsigned int get_enum() const;

        var& operator=(const var& other);

        // Values: scalars, glm vectors and matrices (copied; an equal value
        // of the same type changes nothing).
        template <class T, class = decltype(detail::value_traits<T>::tag)>
        void operator=(const T& value) {
            static_assert(sizeof(T) <= sizeof(m_value));
            constexpr unsigned int tag = detail::value_traits<T>::tag;
            if (m_type == tag && std::memcmp(m_value, &value, sizeof(T)) == 0) return;
            m_type = tag;
            m_components = 0;
            changed();
            m_size = 0;
            m_normalized = false;
            m_pool = nullptr;
            m_offset = 0;
            std::memcpy(m_value, &value, sizeof(T));
        }
        // Bound data: the whole of level 0 of an image.
        template <class T, class = decltype(detail::data_traits<T>::type)>
        void operator=(const array<T>& data) {
            const int d = data.zres() == -6 ? 6 : std::max(data.zres(), 1);
            bind_traits<T>(data.pool(), data.level_entry(0), std::max(data.xres(), 1) * std::max(data.yres(), 1) * d);
        }
        // A region of one level: its elements laid one after another from its
        // first element, at most as many as the level holds from there.
        template <class T, class = decltype(detail::data_traits<T>::type)>
        void operator=(const array_subrect<T>& region) {
            const array<T>& parent = *region.parent;
            const int level = region.mipmap_level;
            const int w = parent.xres(level), h = parent.yres(level);
            const std::int32_t index = std::int32_t(std::uint32_t(w) * (std::uint32_t(h) * std::uint32_t(region.zoffset) +
                                                                      std::uint32_t(region.yoffset)) +
                                                    std::uint32_t(region.xoffset));
            const std::int64_t left = std::int64_t(parent.size(level)) - index;
            const std::int64_t asked = std::int64_t(region.xres) * region.yres * region.zres;
            const int count = int(std::max<std::int64_t>(0, std::min(asked, left)));
            bind_traits<T>(parent.pool(), parent.level_entry(level) + std::uint64_t(std::int64_t(index) * detail::data_traits<T>::bytes), count);
        }
        // A region of a packed or block type: its bytes, as a pool range of
        // the region's level from its first element (block), at most to the
        // level's end; the length counts whole rows of the region.
        template <class T, std::enable_if_t<detail::is_raw_pixel_type<T>::value, int> = 0>
        void operator=(const array_subrect<T>& region) {
            const array<T>& parent = *region.parent;
            const int level = region.mipmap_level;
            const bool blocks = array<T>::compressed;
            const int unit_x = blocks ? (parent.xres(level) + 3) / 4 : parent.xres(level);
            const int unit_y = blocks ? (parent.yres(level) + 3) / 4 : parent.yres(level);
            const int x = blocks ? region.xoffset / 4 : region.xoffset, y = blocks ? region.yoffset / 4 : region.yoffset;
            const int w = blocks ? (region.xres + 3) / 4 : region.xres, h = blocks ? (region.yres + 3) / 4 : region.yres;
            const std::int64_t first = (std::int64_t(region.zoffset) * unit_y + y) * unit_x + x;
            const std::int64_t units = std::int64_t(unit_x) * (h - 1) + w +
                                       std::int64_t(region.zres - 1) * unit_x * unit_y;
            const std::int64_t left = std::int64_t(parent.size(level)) - first;
            const std::int64_t count = std::max<std::int64_t>(0, std::min(units, left));
            const memory::pool_subrect all = parent.allocation(level);
            *this = all.subrect(std::uint64_t(std::max<std::int64_t>(first, 0)) * array<T>::element_bytes,
                                std::uint64_t(count) * array<T>::element_bytes);
        }
        template <class T, class = decltype(detail::data_traits<T>::type)>
        void operator=(const std::pair<const T*, int>& data) {
            bind_traits<T>(nullptr, reinterpret_cast<std::uintptr_t>(data.first), data.second);
        }
        void operator=(const std::pair<const void*, int>& data);
        void operator=(const memory::pool_subrect& range);
        // A CPU image of a run-time pixel type (level 0, every slice) or a
        // box of one, bound as its typed region above; an empty image, or a
        // box whose level or origin the image does not have, changes nothing.
        void operator=(const array_all& image);
        void operator=(const array_all_subrect& box);
        // A texture for a sampler (or, read-only at level 0, for an image
        // uniform); an empty texture_all gives the shared empty texture.
        void operator=(const texture_base& texture);
        void operator=(const texture_all& texture);
        void operator=(const image_access& image);

    private:
        friend class variables;
        friend class routine;
        var(const char* name, variables* owner);
        ~var();
        var(const var&) = delete;
        void changed() { ++m_change_count; }
        template <class T>
        void bind_traits(memory::pool* pool, std::uint64_t offset, int count) {
            using t = detail::data_traits<T>;
            bind_data(t::type, t::components, t::normalized, pool, offset, count);
        }
        void bind_data(unsigned int type, int components, bool normalized, memory::pool* pool, std::uint64_t offset,
                       int size);
        void bind_object(unsigned int type, const void* record, std::size_t bytes);
        long long update_uniform(long long last_count, int location, unsigned int type) const;
        void update_sampler(int unit, unsigned int type) const;
        void update_attribute(int index, unsigned int type,
                              device_state::program_state_type::active_attribute& state) const;

        char* m_name;
        variables* m_owner;
        unsigned int m_type = 0;
        int m_components = 0;
        bool m_normalized = true;
        int m_size = 0;
        long long m_change_count = 0;
        alignas(8) unsigned char m_value[128] = {};  // zeroed: unset bytes would reach GL
        memory::pool* m_pool = nullptr;
        std::uint64_t m_offset = 0;
    };

    variables() = default;
    ~variables();
    variables(variables&& other) noexcept : m_entries(std::move(other.m_entries)) { other.m_entries.clear(); }
    variables& operator=(variables&& other) noexcept;
    variables(const variables&) = delete;
    variables& operator=(const variables&) = delete;

    bool exists(const char* name) const { return find(name) != m_entries.size(); }
    var* get_var(const char* name);
    const var* get_var(const char* name) const;
    var& operator()(const char* name) { return get_or_add(name); }
    const var& operator()(const char* name) const { return get_or_add(name); }
    var& operator[](const char* name) { return get_or_add(name); }
    const var& operator[](const char* name) const { return get_or_add(name); }
    void remove(const char* name);
    std::size_t count() const { return m_entries.size(); }
    const char* name_at(std::size_t i) const { return m_entries[i].m_name; }

private:
    friend class routine;
    struct var_item {
        const char* m_name;
        var* m_value;
    };
    std::size_t find(const char* name) const;
    var& get_or_add(const char* name) const;
    long long update_uniform(const char* name, long long last_count, int location, unsigned int type) const;
    void update_sampler(const char* name, int unit, unsigned int type) const;
    void update_attribute(const char* name, int index, unsigned int type,
                          device_state::program_state_type::active_attribute& state) const;

    // Creating a var through a const reference adds it, as lookups by
    // name do; the entries are the set's own bookkeeping.
    mutable std::vector<var_item> m_entries;
};

}  // namespace program
}  // namespace Kelvo::OpenGL
