/*
 * Packs colour surfaces into shared GL frame buffers and hands out handles to per-request
 * draw-buffer lists. Both kinds of request become surface records and meet in assign, which picks
 * or creates a frame buffer, attaches what is not there yet and counts the users of each slot. The
 * slot table mirrors the attachment points, so it decides whether GL has to be called. free gives
 * the slot claims back, while the frame buffers themselves go only in release. The GL calls need a
 * current context, those made on destruction included.
 */
#include "kelvo/opengl/memory_target.h"

#include "kelvo/opengl/device.h"
#include "kelvo/opengl/gl.h"

#include <algorithm>
#include <utility>

namespace Kelvo::OpenGL::memory {

namespace {

// The core calls where the context has them, the extension's otherwise.
void bind_draw_frame_buffer(GLuint name) {
    if (glBindFramebuffer)
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, name);
    else if (glBindFramebufferEXT)
        glBindFramebufferEXT(GL_DRAW_FRAMEBUFFER, name);
}

// Acts on the frame buffer bound by bind_draw_frame_buffer: for attachment and status calls GL
// takes GL_FRAMEBUFFER to mean the draw binding.
void attach_render_buffer(GLenum point, GLuint name) {
    if (glFramebufferRenderbuffer)
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, point, GL_RENDERBUFFER, name);
    else if (glFramebufferRenderbufferEXT)
        glFramebufferRenderbufferEXT(GL_FRAMEBUFFER, point, GL_RENDERBUFFER, name);
}

void attach_texture(GLenum point, GLenum gl_target, GLuint name, int layer) {
    switch (gl_target) {
    case GL_TEXTURE_2D:
        if (glFramebufferTexture2D)
            glFramebufferTexture2D(GL_FRAMEBUFFER, point, GL_TEXTURE_2D, name, 0);
        else if (glFramebufferTexture2DEXT)
            glFramebufferTexture2DEXT(GL_FRAMEBUFFER, point, GL_TEXTURE_2D, name, 0);
        break;
    case GL_TEXTURE_3D:
        if (glFramebufferTexture3D)
            glFramebufferTexture3D(GL_FRAMEBUFFER, point, GL_TEXTURE_3D, name, 0, layer);
        else if (glFramebufferTexture3DEXT)
            glFramebufferTexture3DEXT(GL_FRAMEBUFFER, point, GL_TEXTURE_3D, name, 0, layer);
        break;
    // The layer picks the face of a cube map or the element of an array, so one call serves both.
    case GL_TEXTURE_CUBE_MAP:
    case GL_TEXTURE_2D_ARRAY:
        if (glFramebufferTextureLayer) glFramebufferTextureLayer(GL_FRAMEBUFFER, point, name, 0, layer);
        break;
    default: break;  // no colour attachment of this shape: the slot is claimed all the same
    }
}

// The device state's value for a binding it does not know.
constexpr unsigned int unknown_binding = 0xFFFFFFFFu;

GLenum check_status() {
    GLenum status = GL_FRAMEBUFFER_COMPLETE;
    if (glCheckFramebufferStatus)
        status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    else if (glCheckFramebufferStatusEXT)
        status = glCheckFramebufferStatusEXT(GL_FRAMEBUFFER);
    check_error_GL("CheckFramebufferStatusEXT");
    return status;
}

}  // namespace

// ---- render buffers ----

render_target_base::render_target_base(unsigned int format, int xres, int yres)
    : m_xres(xres), m_yres(yres), m_format(format) {
    glGenRenderbuffers(1, &m_render_buffer);
    glBindRenderbuffer(GL_RENDERBUFFER, m_render_buffer);
    glRenderbufferStorage(GL_RENDERBUFFER, format, xres, yres);
}

render_target_base::~render_target_base() { glDeleteRenderbuffers(1, &m_render_buffer); }

// ---- the cache ----

target::target() { glGetIntegerv(GL_MAX_COLOR_ATTACHMENTS, &m_max_color_attachments); }

target::~target() { release(); }

// Handles given out by o stay valid here: entries and descriptors are heap objects, and only the
// lists of pointers change hands. The lists of o end up empty, so its destructor releases nothing.
target::target(target&& o) noexcept
    : m_max_color_attachments(o.m_max_color_attachments), m_frame_buffers(std::move(o.m_frame_buffers)),
      m_entries(std::move(o.m_entries)) {
    o.m_frame_buffers.clear();
    o.m_entries.clear();
}

target& target::operator=(target&& o) noexcept {
    // Without this test a self-move would release the very lists it is about to take.
    if (this != &o) {
        release();
        m_max_color_attachments = o.m_max_color_attachments;
        m_frame_buffers = std::move(o.m_frame_buffers);
        m_entries = std::move(o.m_entries);
        o.m_frame_buffers.clear();
        o.m_entries.clear();
    }
    return *this;
}

void target::release() {
    for (frame_buffer_desc* d : m_frame_buffers) free_frame_buffer(d);
    m_frame_buffers.clear();
    for (target_data* e : m_entries) delete e;
    m_entries.clear();
}

target::frame_buffer_desc* target::alloc_frame_buffer(int xres, int yres, unsigned int format) const {
    auto* d = new frame_buffer_desc;
    d->m_xres = xres;
    d->m_yres = yres;
    d->m_format = format;
    // One slot per attachment point; std::max keeps a negative count from turning into a huge
    // size.
    d->m_slots.resize(std::size_t(std::max(m_max_color_attachments, 0)));
    glGenFramebuffers(1, &d->m_frame_buffer);
    return d;
}

void target::free_frame_buffer(frame_buffer_desc* d) const {
    glDeleteFramebuffers(1, &d->m_frame_buffer);
    delete d;
}

// Returns the slot holding this surface, or -1. Identity is the object's address, plus the layer
// for a texture, so two slices of one volume take two slots. A surface has to stay alive while an
// entry uses it, as the slot keeps only that address.
int target::find(const frame_buffer_desc& d, const surface& s) {
    for (std::size_t f = 0; f < d.m_slots.size(); ++f) {
        const slot& sl = d.m_slots[f];
        if (s.render_target ? sl.m_render_target == s.render_target
                            : (s.texture && sl.m_texture == s.texture && sl.m_layer == s.layer))
            return int(f);
    }
    return -1;
}

int target::find_unused(const frame_buffer_desc& d) {
    for (std::size_t f = 0; f < d.m_slots.size(); ++f)
        if (d.m_slots[f].unused()) return int(f);
    return -1;
}

int target::no_unused(const frame_buffer_desc& d) {
    return int(std::count_if(d.m_slots.begin(), d.m_slots.end(), [](const slot& s) { return s.unused(); }));
}

std::uint64_t target::alloc(const render_target_base* const* render_targets, int count) {
    std::vector<surface> s(std::size_t(std::max(count, 0)));
    for (int i = 0; i < count; ++i)
        s[std::size_t(i)] = {nullptr, render_targets[i], 0, render_targets[i]->render_buffer(), 0};
    // An empty request must not read render_targets[0]; it gets an entry with no draw buffers.
    if (count <= 0) return assign(nullptr, 0, 0, 0, 0);
    return assign(s.data(), count, render_targets[0]->xres(), render_targets[0]->yres(), render_targets[0]->format());
}

std::uint64_t target::assign(const surface* surfaces, int count, int xres, int yres, unsigned int format) {
    frame_buffer_desc* desc = nullptr;
    for (frame_buffer_desc* d : m_frame_buffers) {
        if (d->m_xres != xres || d->m_yres != yres || d->m_format != format) continue;
        int matched = 0;
        for (int i = 0; i < count; ++i)
            if (find(*d, surfaces[i]) >= 0) ++matched;
        // A surface already attached needs no new point. With 8 points, of which A and B fill the
        // first two, a request for A, C, D gives 1 matched + 6 unused = 7, enough for 3. A keeps
        // slot 0, C and D take 2 and 3, and the draw-buffer list names attachments 0, 2, 3.
        if (matched + no_unused(*d) >= count) {
            desc = d;
            break;
        }
    }
    if (!desc) {
        desc = alloc_frame_buffer(xres, yres, format);
        m_frame_buffers.push_back(desc);
    }
    auto entry = std::make_unique<target_data>();
    entry->m_xres = xres;
    entry->m_yres = yres;
    entry->m_frame_buffer = desc->m_frame_buffer;
    entry->m_no_draw_buffers = count;
    entry->m_desc = desc;
    // GL_NONE is what a surplus surface keeps. m_draw_buffers points into this vector, so it must
    // not be resized afterwards.
    entry->m_draw_buffer_storage.assign(std::size_t(std::max(count, 0)), GL_NONE);
    entry->m_draw_buffers = entry->m_draw_buffer_storage.data();
    bool bound = false;
    for (int i = 0; i < count; ++i) {
        const surface& s = surfaces[i];
        int f = find(*desc, s);
        if (f < 0) {
            f = find_unused(*desc);
            // More surfaces than attachment points: the surplus draws nowhere.
            if (f < 0) continue;
            // Bound only when something has to be attached, so a request served wholly from
            // existing slots makes no GL calls.
            if (!bound) {
                bind_draw_frame_buffer(desc->m_frame_buffer);
                bound = true;
            }
            const GLenum point = GL_COLOR_ATTACHMENT0 + unsigned(f);
            if (s.render_target)
                attach_render_buffer(point, s.name);
            else
                attach_texture(point, s.gl_target, s.name, s.layer);
        }
        slot& sl = desc->m_slots[std::size_t(f)];
        sl.m_texture = s.texture;
        sl.m_render_target = s.render_target;
        sl.m_layer = s.render_target ? 0 : s.layer;
        // Counted once for each draw buffer, not each request: a surface listed twice adds 2, and
        // free takes 2 off again.
        ++sl.m_users;
        entry->m_draw_buffer_storage[std::size_t(i)] = GL_COLOR_ATTACHMENT0 + unsigned(f);
    }
    if (bound) {
        check_status();
        // The device state records the draw frame buffer the library bound
        // last, and the active destination draws into it without binding
        // again: that binding comes back, so the GL and the record agree and
        // the active destination keeps its own. Before the library has bound
        // one, the cache's stays bound and is recorded.
        if (device_state* state = device::p_current_state()) {
            // 0 is a real binding, the window's own frame buffer, and is restored like the others.
            const unsigned int previous = state->m_draw_frame_buffer;
            if (previous != unknown_binding && previous != desc->m_frame_buffer)
                bind_draw_frame_buffer(previous);
            else
                state->m_draw_frame_buffer = desc->m_frame_buffer;
        }
    }
    // Listed while the unique_ptr still owns the entry, so it is not leaked should push_back
    // throw. The handle is the entry's address.
    m_entries.push_back(entry.get());
    return std::uint64_t(reinterpret_cast<std::uintptr_t>(entry.release()));
}

// Gives up the request's claims and deletes the entry, without a GL call. The handle is compared
// with the listed addresses before anything is read through it, so 0 or an unknown value changes
// nothing.
void target::free(std::uint64_t handle) {
    auto* entry = reinterpret_cast<target_data*>(std::uintptr_t(handle));
    auto it = std::find(m_entries.begin(), m_entries.end(), entry);
    if (it == m_entries.end()) return;  // not an entry of this cache, or freed already
    for (int i = 0; i < entry->m_no_draw_buffers; ++i) {
        const unsigned int point = entry->m_draw_buffers[i];
        // A surplus surface has no slot, and the subtraction below would give an index far out of
        // range.
        if (point == GL_NONE) continue;
        slot& sl = entry->m_desc->m_slots[point - GL_COLOR_ATTACHMENT0];
        // At zero users the slot counts as unused, and a later assign can attach something else
        // there.
        if (sl.m_users > 0 && --sl.m_users == 0) {
            sl.m_texture = nullptr;
            sl.m_render_target = nullptr;
        }
    }
    *it = m_entries.back();
    m_entries.pop_back();
    delete entry;
}

const char* target::error() const {
    switch (check_status()) {
    case GL_FRAMEBUFFER_COMPLETE: return nullptr;
    case GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT: return "Framebuffer incomplete, incomplete attachment";
    case GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT: return "Framebuffer incomplete, missing attachment";
    case GL_FRAMEBUFFER_INCOMPLETE_DIMENSIONS_EXT: return "Framebuffer incomplete, attached images must have same dimensions";
    case GL_FRAMEBUFFER_INCOMPLETE_FORMATS_EXT: return "Framebuffer incomplete, attached images must have same format";
    case GL_FRAMEBUFFER_INCOMPLETE_DRAW_BUFFER: return "Framebuffer incomplete, missing draw buffer";
    case GL_FRAMEBUFFER_INCOMPLETE_READ_BUFFER: return "Framebuffer incomplete, missing read buffer";
    case GL_FRAMEBUFFER_UNSUPPORTED: return "Unsupported framebuffer format";
    default: return "Unknown Framebuffer error.";
    }
}

}  // namespace Kelvo::OpenGL::memory
