/*
 * Turns one to eight textures into a destination by asking a frame buffer cache for an entry that
 * covers them and configuring the base from that entry. The public constructors funnel into one
 * private constructor, which makes a cache when none is given. A move hands over the cache, its
 * ownership and the handle together, and the destructor gives the entry back through that same
 * handle.
 */
#include "kelvo/opengl/output_target.h"

#include "kelvo/opengl/device.h"
#include "kelvo/opengl/texture_all.h"

#include <array>

#include <utility>

namespace Kelvo::OpenGL::output {

// Ownership is decided from the argument, not from the member. The body has to use m_cache, since
// the parameter stays null when a cache was made here.
target::target(memory::target* cache, texture_all* const* textures, int count)
    : m_owns_cache(cache == nullptr), m_cache(cache ? cache : new memory::target) {
    // Room for eight regions with no check of count, so callers must pass 1 to 8, as the
    // constructors below do.
    texture_all_subrect regions[8];
    for (int i = 0; i < count; ++i) regions[i] = textures[i]->subrect();
    m_handle = m_cache->alloc(regions, count);
    const memory::target::target_data* data = m_cache->get_data(m_handle);
    configure(data->m_frame_buffer, data->m_no_draw_buffers, data->m_draw_buffers,
              glm::ivec4(0, 0, data->m_xres, data->m_yres));
}

// Leaves the source with a null cache and no ownership, so its destructor returns nothing.
target::target(target&& o) noexcept
    : base(o), m_owns_cache(std::exchange(o.m_owns_cache, false)), m_cache(std::exchange(o.m_cache, nullptr)),
      m_handle(std::exchange(o.m_handle, 0)) {
    // The device state names the destination that is active: now this one.
    if (device_state* s = device::p_current_state(); s && s->m_active_output == &o) s->m_active_output = this;
    // Runs after the redirection above, when the device state no longer names the source.
    o.end();
}

target::~target() {
    // Ending comes before the free, because the frame buffer in use belongs to the cache entry.
    if (is_active()) base::end();
    // The cache is null only in an object that was moved from.
    if (m_cache) {
        m_cache->free(m_handle);
        // The entry is returned first, while its cache still exists. A borrowed cache is left
        // alone and so must outlive this object.
        if (m_owns_cache) delete m_cache;
    }
}

// The temporary array lives until the delegated constructor returns, so its pointer is good for
// that call only and must not be kept.
target::target(texture_all& t1) : target(nullptr, std::array<texture_all*, 1>{&t1}.data(), 1) {}
target::target(texture_all& t1, texture_all& t2) : target(nullptr, std::array<texture_all*, 2>{&t1, &t2}.data(), 2) {}
target::target(texture_all& t1, texture_all& t2, texture_all& t3) : target(nullptr, std::array<texture_all*, 3>{&t1, &t2, &t3}.data(), 3) {}
target::target(texture_all& t1, texture_all& t2, texture_all& t3, texture_all& t4) : target(nullptr, std::array<texture_all*, 4>{&t1, &t2, &t3, &t4}.data(), 4) {}
target::target(texture_all& t1, texture_all& t2, texture_all& t3, texture_all& t4, texture_all& t5) : target(nullptr, std::array<texture_all*, 5>{&t1, &t2, &t3, &t4, &t5}.data(), 5) {}
target::target(texture_all& t1, texture_all& t2, texture_all& t3, texture_all& t4, texture_all& t5, texture_all& t6) : target(nullptr, std::array<texture_all*, 6>{&t1, &t2, &t3, &t4, &t5, &t6}.data(), 6) {}
target::target(texture_all& t1, texture_all& t2, texture_all& t3, texture_all& t4, texture_all& t5, texture_all& t6, texture_all& t7) : target(nullptr, std::array<texture_all*, 7>{&t1, &t2, &t3, &t4, &t5, &t6, &t7}.data(), 7) {}
target::target(texture_all& t1, texture_all& t2, texture_all& t3, texture_all& t4, texture_all& t5, texture_all& t6, texture_all& t7, texture_all& t8) : target(nullptr, std::array<texture_all*, 8>{&t1, &t2, &t3, &t4, &t5, &t6, &t7, &t8}.data(), 8) {}
// From here on the address of the caller's cache is passed, which makes ownership false.
target::target(memory::target& cache, texture_all& t1)
    : target(&cache, std::array<texture_all*, 1>{&t1}.data(), 1) {}
target::target(memory::target& cache, texture_all& t1, texture_all& t2)
    : target(&cache, std::array<texture_all*, 2>{&t1, &t2}.data(), 2) {}
target::target(memory::target& cache, texture_all& t1, texture_all& t2, texture_all& t3)
    : target(&cache, std::array<texture_all*, 3>{&t1, &t2, &t3}.data(), 3) {}
target::target(memory::target& cache, texture_all& t1, texture_all& t2, texture_all& t3, texture_all& t4)
    : target(&cache, std::array<texture_all*, 4>{&t1, &t2, &t3, &t4}.data(), 4) {}
target::target(memory::target& cache, texture_all& t1, texture_all& t2, texture_all& t3, texture_all& t4, texture_all& t5)
    : target(&cache, std::array<texture_all*, 5>{&t1, &t2, &t3, &t4, &t5}.data(), 5) {}
target::target(memory::target& cache, texture_all& t1, texture_all& t2, texture_all& t3, texture_all& t4, texture_all& t5, texture_all& t6)
    : target(&cache, std::array<texture_all*, 6>{&t1, &t2, &t3, &t4, &t5, &t6}.data(), 6) {}
target::target(memory::target& cache, texture_all& t1, texture_all& t2, texture_all& t3, texture_all& t4, texture_all& t5, texture_all& t6, texture_all& t7)
    : target(&cache, std::array<texture_all*, 7>{&t1, &t2, &t3, &t4, &t5, &t6, &t7}.data(), 7) {}
target::target(memory::target& cache, texture_all& t1, texture_all& t2, texture_all& t3, texture_all& t4, texture_all& t5, texture_all& t6, texture_all& t7, texture_all& t8)
    : target(&cache, std::array<texture_all*, 8>{&t1, &t2, &t3, &t4, &t5, &t6, &t7, &t8}.data(), 8) {}

}  // namespace Kelvo::OpenGL::output
