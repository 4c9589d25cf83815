#pragma once
// A cache of frame-buffer objects for rendering into textures (and render
// buffers). A request names one to eight colour surfaces; it is served by a
// cached frame buffer of the first surface's size and format that holds them
// already or has free attachment points for them, else by a new one, so
// several entries share one frame buffer, each with its own draw-buffer
// list. Frame buffers live until the cache goes. Move-only: the cache owns
// its GL frame buffers.
#include "kelvo/opengl/export.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Kelvo::OpenGL {

class texture_base;
class texture_all_subrect;

namespace memory {

// One GL render buffer: a colour surface that is not a texture.
class KELVO_OPENGL_API render_target_base {
public:
    render_target_base(const render_target_base&) = delete;
    render_target_base& operator=(const render_target_base&) = delete;
    int xres() const { return m_xres; }
    int yres() const { return m_yres; }
    int zres() const { return 1; }
    unsigned int render_buffer() const { return m_render_buffer; }
    unsigned int format() const { return m_format; }

protected:
    // Makes the render buffer and its storage; it stays bound.
    render_target_base(unsigned int format, int xres, int yres);
    ~render_target_base();

private:
    unsigned int m_render_buffer = 0;
    int m_xres, m_yres;
    unsigned int m_format;
};

class KELVO_OPENGL_API target {
public:
    struct slot {
        const texture_base* m_texture = nullptr;
        const render_target_base* m_render_target = nullptr;
        int m_layer = 0;
        std::uint64_t m_users = 0;
        bool unused() const { return !m_texture && !m_render_target; }
    };
    struct frame_buffer_desc {
        unsigned int m_frame_buffer = 0;
        int m_xres = 0, m_yres = 0;
        unsigned int m_format = 0;
        std::vector<slot> m_slots;  // slot f is GL_COLOR_ATTACHMENT0 + f
    };
    struct target_data {
        int m_xres = 0, m_yres = 0;
        unsigned int m_frame_buffer = 0;
        int m_no_draw_buffers = 0;
        const unsigned int* m_draw_buffers = nullptr;
        frame_buffer_desc* m_desc = nullptr;
        std::vector<unsigned int> m_draw_buffer_storage;
    };

    // Needs a current context: reads the number of attachment points.
    target();
    ~target();
    target(target&& other) noexcept;
    target& operator=(target&& other) noexcept;
    target(const target&) = delete;
    target& operator=(const target&) = delete;

    // Render buffers as colour attachments, keyed by the first one's size
    // and format; returns the entry handle.
    std::uint64_t alloc(const render_target_base* const* render_targets, int count);
    // Textures as colour attachments: level 0 of each region's texture at
    // the region's z offset as layer (slice, face or array layer), keyed by
    // the first region's size and its texture's internal format. Each
    // texture's sampling state is brought up to date first.
    std::uint64_t alloc(const texture_all_subrect* regions, int count);
    std::uint64_t alloc(texture_all_subrect r1);
    std::uint64_t alloc(texture_all_subrect r1, texture_all_subrect r2);
    std::uint64_t alloc(texture_all_subrect r1, texture_all_subrect r2, texture_all_subrect r3);
    std::uint64_t alloc(texture_all_subrect r1, texture_all_subrect r2, texture_all_subrect r3, texture_all_subrect r4);
    std::uint64_t alloc(texture_all_subrect r1, texture_all_subrect r2, texture_all_subrect r3, texture_all_subrect r4,
                        texture_all_subrect r5);
    std::uint64_t alloc(texture_all_subrect r1, texture_all_subrect r2, texture_all_subrect r3, texture_all_subrect r4,
                        texture_all_subrect r5, texture_all_subrect r6);
    std::uint64_t alloc(texture_all_subrect r1, texture_all_subrect r2, texture_all_subrect r3, texture_all_subrect r4,
                        texture_all_subrect r5, texture_all_subrect r6, texture_all_subrect r7);
    std::uint64_t alloc(texture_all_subrect r1, texture_all_subrect r2, texture_all_subrect r3, texture_all_subrect r4,
                        texture_all_subrect r5, texture_all_subrect r6, texture_all_subrect r7, texture_all_subrect r8);
    // Releases an entry of this cache, once; the frame buffer stays cached.
    void free(std::uint64_t handle);
    const target_data* get_data(std::uint64_t handle) const {
        return reinterpret_cast<const target_data*>(std::uintptr_t(handle));
    }

    int max_color_attachments() const { return m_max_color_attachments; }
    const std::vector<frame_buffer_desc*>& frame_buffers() const { return m_frame_buffers; }
    // The status of the frame buffer bound to GL_FRAMEBUFFER: null when complete.
    const char* error() const;

private:
    // One surface of a request: a texture (with its layer) or a render buffer.
    struct surface {
        const texture_base* texture;
        const render_target_base* render_target;
        unsigned int gl_target;  // the texture's target
        unsigned int name;       // texture or render buffer name
        int layer;
    };
    std::uint64_t assign(const surface* surfaces, int count, int xres, int yres, unsigned int format);
    frame_buffer_desc* alloc_frame_buffer(int xres, int yres, unsigned int format) const;
    void free_frame_buffer(frame_buffer_desc* desc) const;
    static int find(const frame_buffer_desc& desc, const surface& s);
    static int find_unused(const frame_buffer_desc& desc);
    static int no_unused(const frame_buffer_desc& desc);
    void release();

    int m_max_color_attachments = 0;
    std::vector<frame_buffer_desc*> m_frame_buffers;
    // Entries not yet freed, released with the cache.
    std::vector<target_data*> m_entries;
};

}  // namespace memory
}  // namespace Kelvo::OpenGL
