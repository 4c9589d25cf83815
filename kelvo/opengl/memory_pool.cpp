/*
 * Keeps two lists of byte ranges, free and used, that alloc() and free() change without any GL
 * call, while the buffer's store is made or enlarged only when a map, bind or copy finds it
 * smaller than get_maximum_size(). Making a store discards the old contents, so allocations should
 * come before the data is filled in. An ordinary mapping is kept until a bind or copy needs the
 * buffer and then released, which ends the pointers taken from it; a persistent one stays. Ranges
 * copy bytes by one of four routes, chosen by whether each side has a pool or is CPU memory.
 */
#include "kelvo/opengl/memory_pool.h"

#include "kelvo/opengl/gl.h"

#include <algorithm>
#include <cstring>

namespace Kelvo::OpenGL::memory {

namespace {
// Fills the gap with the last element, so the order of the list changes and index i holds a
// different element afterwards.
template <class V>
void remove_at(V& v, std::size_t i) {
    v[i] = v.back();
    v.pop_back();
}
}  // namespace

// size is a lower bound for the store, not an allocation, and maximum_size 0 means no limit. The
// alignment must be a power of two, with 0 choosing the default. Where glBufferStorage is null, a
// persistent pool becomes an ordinary one.
pool::pool(unsigned int target, unsigned int usage, unsigned int access, std::uint64_t size,
           std::uint64_t maximum_size, std::uint64_t alignment, bool persistent)
    : m_buffer_target(target), m_usage(usage), m_access(access), m_persistent(persistent && glBufferStorage),
      m_bindable_destinations{GL_COPY_READ_BUFFER, GL_COPY_WRITE_BUFFER},
      m_alignment(alignment ? alignment : alignment_default) {
    // Set here and not in the initialiser list: rounded() reads m_alignment, which is declared
    // after m_initial_size and so is initialised later.
    m_initial_size = rounded(size);
    m_size_limit = maximum_size ? maximum_size : none;
    m_free_ranges.push_back({0, m_size_limit});
    // Only the name is made here; the store waits for first use. A GL context must be current
    // already.
    glGenBuffers(1, &m_buffer);
}

// Ranges that point to the old pool are not redirected to this one. The source keeps no buffer to
// delete and no free ranges, so alloc() on it returns none.
pool::pool(pool&& o) noexcept
    : m_buffer(o.m_buffer), m_buffer_target(o.m_buffer_target), m_usage(o.m_usage), m_access(o.m_access),
      m_persistent(o.m_persistent), m_bindable_destinations(std::move(o.m_bindable_destinations)),
      m_storage_size(o.m_storage_size), m_initial_size(o.m_initial_size), m_size_limit(o.m_size_limit),
      m_alignment(o.m_alignment), m_mapping(o.m_mapping), m_persistent_mapping(o.m_persistent_mapping),
      m_free_ranges(std::move(o.m_free_ranges)), m_used_ranges(std::move(o.m_used_ranges)) {
    o.m_buffer = 0;
    o.m_mapping = nullptr;
    o.m_storage_size = 0;
}

pool::~pool() {
    if (m_buffer) glDeleteBuffers(1, &m_buffer);
}

// The mask works only for powers of two: with 512, 513 becomes 1024 and 512 stays 512. A value
// near the 64-bit limit wraps to a small one, which alloc() and try_alloc() check for.
std::uint64_t pool::align(std::uint64_t value) const { return (value + m_alignment - 1) & ~(m_alignment - 1); }
// A size of 0 counts as 1, so even an empty allocation gets an offset of its own and the store is
// never empty.
std::uint64_t pool::rounded(std::uint64_t n) const { return align(std::max<std::uint64_t>(n, 1)); }

// Gaps count too: used ranges 0 to 512 and 1024 to 2048 give 2048. Without from_zero the result is
// at least m_initial_size.
std::uint64_t pool::max_addr(bool from_zero) const {
    std::uint64_t end = from_zero ? 0 : m_initial_size;
    for (const range& r : m_used_ranges) end = std::max(end, r.offset + r.size);
    return end;
}

// Takes the first gap that fits and turns to the range ending at the size limit only when no gap
// does, which keeps the high-water mark, and so the store, small. Returns none when nothing fits.
// Offsets stay multiples of the alignment because the list starts at 0 and whole rounded sizes are
// cut off the front.
std::uint64_t pool::alloc(std::uint64_t size) {
    if (m_free_ranges.empty()) return none;
    const std::uint64_t need = rounded(size);
    if (need < size) return none;  // the rounding wrapped
    std::size_t chosen = m_free_ranges.size(), open_end = m_free_ranges.size();
    for (std::size_t i = 0; i < m_free_ranges.size(); ++i) {
        const range& r = m_free_ranges[i];
        if (r.size < need) continue;
        if (r.offset + r.size != m_size_limit) {
            chosen = i;
            break;
        }
        if (open_end == m_free_ranges.size()) open_end = i;
    }
    if (chosen == m_free_ranges.size()) chosen = open_end;
    if (chosen == m_free_ranges.size()) return none;
    range& r = m_free_ranges[chosen];
    const std::uint64_t result = r.offset;
    r.offset += need;
    r.size -= need;
    // r must not be used after this, as its element has been overwritten or removed.
    if (r.size == 0) remove_at(m_free_ranges, chosen);
    m_used_ranges.push_back({result, need});
    return result;
}

bool pool::try_alloc(std::uint64_t size) const {
    const std::uint64_t need = rounded(size);
    if (need < size) return false;
    return std::any_of(m_free_ranges.begin(), m_free_ranges.end(), [&](const range& r) { return r.size >= need; });
}

// The range keeps the size asked for, not the rounded one, so copies into it move exactly that
// many bytes. On failure it is empty and tests false.
pool_subrect pool::subrect_alloc(std::uint64_t size) {
    const std::uint64_t offset = alloc(size);
    return offset == none ? pool_subrect() : pool_subrect(this, offset, size);
}

// offset must be the start of an allocation; any other value is ignored. The store keeps its size
// and contents.
void pool::free(std::uint64_t offset) {
    auto it = std::find_if(m_used_ranges.begin(), m_used_ranges.end(), [&](const range& r) { return r.offset == offset; });
    if (it == m_used_ranges.end()) return;
    range block = *it;
    remove_at(m_used_ranges, std::size_t(it - m_used_ranges.begin()));
    // Joins the block with the free neighbours on both sides, so no two free ranges ever touch.
    // With 0 to 512 and 1024 to 2048 free, freeing 512 to 1024 leaves the single range 0 to 2048.
    for (std::size_t i = 0; i < m_free_ranges.size();) {
        const range r = m_free_ranges[i];
        if (block.offset + block.size == r.offset) {
            block.size += r.size;
        } else if (r.offset + r.size == block.offset) {
            block.offset = r.offset;
            block.size += r.size;
        } else {
            ++i;
            continue;
        }
        remove_at(m_free_ranges, i);
        // The block has grown and the list order has changed, so the search starts again.
        i = 0;
    }
    m_free_ranges.push_back(block);
}

// GL rejects most commands on a buffer that is mapped in the ordinary way, so this has to precede
// them. A persistent mapping may stay during GL use.
void pool::release_mapping() const {
    if (!m_mapping || m_persistent_mapping) return;
    glBindBuffer(m_buffer_target, m_buffer);
    glUnmapBuffer(m_buffer_target);
    m_mapping = nullptr;
}

void pool::unmap() const { release_mapping(); }

// Makes a store of the current maximum size with undefined contents, and leaves the buffer bound
// to its own target. Earlier mapped pointers become invalid, and for a persistent pool the value
// of buffer() may change.
void pool::allocate() const {
    const std::uint64_t n = get_maximum_size();
    glBindBuffer(m_buffer_target, m_buffer);
    if (m_mapping) {
        glUnmapBuffer(m_buffer_target);
        m_mapping = nullptr;
        if (m_persistent_mapping) {
            // An immutable store cannot be re-specified: a new buffer takes its place.
            glDeleteBuffers(1, &m_buffer);
            glGenBuffers(1, &m_buffer);
            glBindBuffer(m_buffer_target, m_buffer);
        }
    }
    if (m_persistent) {
        GLbitfield flags = GL_MAP_PERSISTENT_BIT;
        if (m_access == GL_READ_ONLY || m_access == GL_READ_WRITE) flags |= GL_MAP_READ_BIT;
        if (m_access == GL_WRITE_ONLY || m_access == GL_READ_WRITE) flags |= GL_MAP_WRITE_BIT;
        glBufferStorage(m_buffer_target, GLsizeiptr(n), nullptr, flags);
        // Mapped at once and kept, so map() on a persistent pool normally just adds the offset.
        m_mapping = static_cast<unsigned char*>(glMapBufferRange(m_buffer_target, 0, GLsizeiptr(n), flags));
        m_persistent_mapping = true;
    } else {
        glBufferData(m_buffer_target, GLsizeiptr(n), nullptr, m_usage);
        m_persistent_mapping = false;
    }
    m_storage_size = n;
}

// Only ever enlarges: after free() the store stays as it is until flush().
void pool::grow_when_needed() const {
    if (m_storage_size < get_maximum_size()) allocate();
}

// Remakes the store even when it is large enough, so it can also shrink to the present
// allocations. The contents are lost.
void pool::flush() {
    release_mapping();
    allocate();
}

// One mapping covers the whole buffer and serves all offsets. The pointer lasts until the mapping
// is released or the store remade, so allocate everything before writing through it.
const void* pool::map(std::uint64_t offset) const {
    if (m_storage_size < get_maximum_size()) {
        allocate();
        // allocate() has left the buffer bound, and a persistent store is mapped already.
        if (!m_mapping) m_mapping = static_cast<unsigned char*>(glMapBuffer(m_buffer_target, m_access));
    } else if (!m_mapping) {
        glBindBuffer(m_buffer_target, m_buffer);
        m_mapping = static_cast<unsigned char*>(glMapBuffer(m_buffer_target, m_access));
    }
    // A driver that cannot map gives null, not an address near null.
    return m_mapping ? m_mapping + offset : nullptr;
}

// The cast to const selects the other overload; without it this would call itself.
void* pool::map(std::uint64_t offset) { return const_cast<void*>(static_cast<const pool*>(this)->map(offset)); }

bool pool::bindable(unsigned int target) const {
    return target == m_buffer_target ||
           std::find(m_bindable_destinations.begin(), m_bindable_destinations.end(), target) !=
               m_bindable_destinations.end();
}

// The mapping is released only on the route that binds the buffer; on the other, GL reads or
// writes through the mapped CPU address, so the mapping must last until that call is done.
void* pool::bind(unsigned int target, std::uint64_t offset) const {
    grow_when_needed();
    if (bindable(target)) {
        release_mapping();
        glBindBuffer(target, m_buffer);
        return reinterpret_cast<void*>(std::uintptr_t(offset));
    }
    void* address = const_cast<void*>(map(offset));
    // map() may have left the buffer bound. At a pixel target, GL would then take later client
    // pointers for offsets into it.
    glBindBuffer(m_buffer_target, 0);
    return address;
}

// Turns an address from the current mapping back into an offset: base + 1536 gives 1536. The
// mapping must not have been replaced since the address was taken.
std::uint64_t pool::unbind(const void* address) const {
    return std::uint64_t(static_cast<const unsigned char*>(address) - m_mapping);
}

// Binds from offset to the end of the allocation that holds it: in a range at 512 of size 1024,
// offset 1024 binds 512 bytes. The end is that of the rounded size. Returns false, binding
// nothing, when no allocation contains the offset.
bool pool::bind_buffer_range(unsigned int target, unsigned int index, std::uint64_t offset) {
    grow_when_needed();
    for (const range& r : m_used_ranges) {
        if (r.offset <= offset && offset < r.offset + r.size) {
            glBindBufferRange(target, index, m_buffer, GLintptr(offset), GLsizeiptr(std::int32_t(r.offset + r.size - offset)));
            return true;
        }
    }
    return false;
}

// Valid only for pools whose own target has indexed binding points, such as uniform and shader
// storage.
void pool::bind_buffer_base(unsigned int index) {
    grow_when_needed();
    glBindBufferBase(m_buffer_target, index, m_buffer);
}

// The destination's size() sets the length: 1024 bytes here and 2048 in the source copies the
// first 1024. The source must hold at least that many.
bool pool::operator=(const pool& source) {
    pool_subrect(this, 0, size()) = pool_subrect(const_cast<pool*>(&source), 0, source.size());
    return true;
}

bool pool::operator=(const pool_subrect& source) {
    pool_subrect(this, 0, size()) = source;
    return true;
}

void pool_subrect::free() {
    if (m_parent && m_size) m_parent->free(m_offset);
    *this = pool_subrect();
}

// Without a parent m_offset is itself a CPU address; with one, this goes through map() and its
// rules for pointers apply.
void* pool_subrect::operator()(std::uint64_t offset) {
    return m_parent ? m_parent->map(m_offset + offset) : reinterpret_cast<void*>(std::uintptr_t(m_offset + offset));
}

const void* pool_subrect::operator()(std::uint64_t offset) const {
    return m_parent ? static_cast<const pool*>(m_parent)->map(m_offset + offset)
                    : reinterpret_cast<const void*>(std::uintptr_t(m_offset + offset));
}

// Copies between pools go through the copy-read and copy-write targets, so
// two pools of one own target never displace each other's binding.
bool pool_subrect::operator=(const pool_subrect& source) {
    // Only the destination's size counts; the source's is not checked, so it must reach at least
    // as far.
    const std::uint64_t length = m_size;
    if (length == 0) return true;
    const pool* src = source.m_parent;
    if (m_parent) {
        pool& dst = *m_parent;
        // Growing comes first, since a store made after the copy would discard the bytes.
        dst.grow_when_needed();
        dst.release_mapping();
        if (!src) {
            glBindBuffer(dst.m_buffer_target, dst.m_buffer);
            glBufferSubData(dst.m_buffer_target, GLintptr(m_offset), GLsizeiptr(length),
                            reinterpret_cast<const void*>(std::uintptr_t(source.m_offset)));
        } else {
            src->grow_when_needed();
            src->release_mapping();
            // Bound only after both pools are grown and unmapped, because those steps bind each
            // pool at its own target, which may be one of these two. Within one pool the two
            // ranges must not overlap.
            glBindBuffer(GL_COPY_READ_BUFFER, src->m_buffer);
            glBindBuffer(GL_COPY_WRITE_BUFFER, dst.m_buffer);
            glCopyBufferSubData(GL_COPY_READ_BUFFER, GL_COPY_WRITE_BUFFER, GLintptr(source.m_offset), GLintptr(m_offset),
                                GLsizeiptr(length));
        }
    } else {
        void* destination = reinterpret_cast<void*>(std::uintptr_t(m_offset));
        if (!src) {
            // Both sides are CPU memory and may overlap, hence memmove.
            std::memmove(destination, reinterpret_cast<const void*>(std::uintptr_t(source.m_offset)), length);
        } else {
            src->grow_when_needed();
            src->release_mapping();
            // Reading back makes the CPU wait until GL has finished writing the buffer.
            glBindBuffer(src->m_buffer_target, src->m_buffer);
            glGetBufferSubData(src->m_buffer_target, GLintptr(source.m_offset), GLsizeiptr(length), destination);
        }
    }
    return true;
}

bool pool_subrect::operator=(const pool& source) {
    return *this = pool_subrect(const_cast<pool*>(&source), 0, source.size());
}

// target, usage, access, persistent, extra bindable destination (0: none)
#define KELVO_OPENGL_POOL_KIND(SCOPE, NAME, TARGET, USAGE, ACCESS, PERSISTENT, EXTRA)              \
    SCOPE::NAME::NAME(std::uint64_t size, std::uint64_t maximum_size, std::uint64_t alignment)      \
        : pool(TARGET, USAGE, ACCESS, size, maximum_size, alignment, PERSISTENT) {                  \
        if (EXTRA) add_bindable_destination(EXTRA);                                                 \
    }
// The extra pixel target lets bind() hand pixel transfers an offset into the buffer rather than a
// mapped address; 0 adds none. The copy targets need no entry, as the pool constructor lists them
// for each kind.
KELVO_OPENGL_POOL_KIND(general, download, GL_COPY_WRITE_BUFFER, GL_DYNAMIC_READ, GL_READ_ONLY, false, GL_PIXEL_PACK_BUFFER)
KELVO_OPENGL_POOL_KIND(general, upload, GL_COPY_READ_BUFFER, GL_DYNAMIC_DRAW, GL_WRITE_ONLY, false, GL_PIXEL_UNPACK_BUFFER)
KELVO_OPENGL_POOL_KIND(general::persistant, download, GL_COPY_WRITE_BUFFER, GL_DYNAMIC_READ, GL_READ_ONLY, true, GL_PIXEL_PACK_BUFFER)
KELVO_OPENGL_POOL_KIND(general::persistant, upload, GL_COPY_READ_BUFFER, GL_DYNAMIC_DRAW, GL_WRITE_ONLY, true, GL_PIXEL_UNPACK_BUFFER)
KELVO_OPENGL_POOL_KIND(index, constant, GL_ELEMENT_ARRAY_BUFFER, GL_STATIC_DRAW, GL_WRITE_ONLY, false, 0)
KELVO_OPENGL_POOL_KIND(index, dynamic, GL_ELEMENT_ARRAY_BUFFER, GL_DYNAMIC_DRAW, GL_WRITE_ONLY, false, 0)
KELVO_OPENGL_POOL_KIND(index, stream, GL_ELEMENT_ARRAY_BUFFER, GL_DYNAMIC_DRAW, GL_WRITE_ONLY, false, 0)
KELVO_OPENGL_POOL_KIND(pixel, download, GL_PIXEL_PACK_BUFFER, GL_DYNAMIC_READ, GL_READ_ONLY, false, 0)
KELVO_OPENGL_POOL_KIND(pixel, upload, GL_PIXEL_UNPACK_BUFFER, GL_DYNAMIC_DRAW, GL_WRITE_ONLY, false, 0)
KELVO_OPENGL_POOL_KIND(pixel::persistant, download, GL_PIXEL_PACK_BUFFER, GL_DYNAMIC_READ, GL_READ_ONLY, true, 0)
KELVO_OPENGL_POOL_KIND(pixel::persistant, upload, GL_PIXEL_UNPACK_BUFFER, GL_DYNAMIC_DRAW, GL_WRITE_ONLY, true, 0)
KELVO_OPENGL_POOL_KIND(pixel::gpu_memory, download, GL_PIXEL_PACK_BUFFER, GL_STATIC_COPY, GL_READ_ONLY, false, 0)
KELVO_OPENGL_POOL_KIND(pixel::gpu_memory, upload, GL_PIXEL_UNPACK_BUFFER, GL_STATIC_COPY, GL_WRITE_ONLY, false, 0)
KELVO_OPENGL_POOL_KIND(shader_storage, download, GL_SHADER_STORAGE_BUFFER, GL_DYNAMIC_READ, GL_READ_ONLY, false, 0)
KELVO_OPENGL_POOL_KIND(shader_storage, upload, GL_SHADER_STORAGE_BUFFER, GL_DYNAMIC_DRAW, GL_WRITE_ONLY, false, 0)
KELVO_OPENGL_POOL_KIND(shader_storage::persistant, download, GL_SHADER_STORAGE_BUFFER, GL_DYNAMIC_READ, GL_READ_ONLY, true, 0)
KELVO_OPENGL_POOL_KIND(shader_storage::persistant, upload, GL_SHADER_STORAGE_BUFFER, GL_DYNAMIC_DRAW, GL_WRITE_ONLY, true, 0)
KELVO_OPENGL_POOL_KIND(uniform, upload, GL_UNIFORM_BUFFER, GL_STATIC_DRAW, GL_WRITE_ONLY, false, 0)
KELVO_OPENGL_POOL_KIND(uniform::persistant, upload, GL_UNIFORM_BUFFER, GL_STATIC_DRAW, GL_WRITE_ONLY, true, 0)
KELVO_OPENGL_POOL_KIND(vertex, constant, GL_ARRAY_BUFFER, GL_STATIC_DRAW, GL_WRITE_ONLY, false, 0)
KELVO_OPENGL_POOL_KIND(vertex, dynamic, GL_ARRAY_BUFFER, GL_DYNAMIC_DRAW, GL_WRITE_ONLY, false, 0)
KELVO_OPENGL_POOL_KIND(vertex, stream, GL_ARRAY_BUFFER, GL_DYNAMIC_DRAW, GL_WRITE_ONLY, false, 0)
KELVO_OPENGL_POOL_KIND(vertex, r2vb, GL_ARRAY_BUFFER, GL_DYNAMIC_DRAW, GL_READ_ONLY, false, GL_PIXEL_PACK_BUFFER)
#undef KELVO_OPENGL_POOL_KIND

}  // namespace Kelvo::OpenGL::memory
