/*
 * Turns clears, draws and copies, mostly written as assignments to a destination, into GL calls,
 * and avoids sending state that GL already has. begin ends the destination recorded in the shared
 * device state, takes its place and selects its own buffers; viewport and scissor wait for
 * update_draw_settings, which runs just before a clear or draw. The recorded draw and read
 * bindings decide whether a frame buffer is bound, so they must agree with GL. The window's front,
 * back and auxiliary buffers all use frame buffer 0 and differ in the buffer chosen and in what
 * ending them does.
 */
#include "kelvo/opengl/output.h"

#include "kelvo/opengl/device.h"
#include "kelvo/opengl/gl.h"
#include "kelvo/opengl/program.h"
#include "kelvo/opengl/program_variables.h"

namespace Kelvo::OpenGL::output {

namespace {

const unsigned int g_front_buffer = GL_FRONT;
const unsigned int g_back_buffer = GL_BACK;

// The core call where the context has it, the extension's otherwise.
void bind_frame_buffer(GLenum target, GLuint name) {
    if (glBindFramebuffer)
        glBindFramebuffer(target, name);
    else if (glBindFramebufferEXT)
        glBindFramebufferEXT(target, name);
}

void blit(GLint sx0, GLint sy0, GLint sx1, GLint sy1, GLint dx0, GLint dy0, GLint dx1, GLint dy1, GLenum filter) {
    if (glBlitFramebuffer)
        glBlitFramebuffer(sx0, sy0, sx1, sy1, dx0, dy0, dx1, dy1, GL_COLOR_BUFFER_BIT, filter);
    else if (glBlitFramebufferEXT)
        glBlitFramebufferEXT(sx0, sy0, sx1, sy1, dx0, dy0, dx1, dy1, GL_COLOR_BUFFER_BIT, filter);
}

unsigned int variable_buffer(variable::e_type type) {
    if (type == variable::back_buffer) return GL_BACK;
    // Relies on aux_buffer_0 having the value 2 and the other auxiliary types following in order,
    // so that the fourth of them, value 5, gives GL_AUX0 + 3.
    if (type >= variable::aux_buffer_0 && type <= variable::aux_buffer_7) return GL_AUX0 + unsigned(type - 2);
    return GL_FRONT;
}

}  // namespace

// ---- regions ----

void base_subrect::operator=(const base_subrect& source) { base::copy(*this, source); }
void base_subrect::operator=(const base& source) { base::copy(*this, source.subrect()); }

// ---- base ----

base::base()
    : m_viewport_access(&m_viewport_value, &m_viewport_changed),
      m_scissor_rect_access(&m_scissor_rect_value, &m_scissor_changed),
      m_scissor_enabled_access(&m_scissor_enabled_value, &m_scissor_changed), m_state(device::p_current_state()) {}

// Written out so that the access objects refer to this object's own values and flags.
// m_draw_buffers is copied as a pointer, so a kind that aims it at its own member has to set it
// again.
base::base(const base& o)
    : m_viewport_access(&m_viewport_value, &m_viewport_changed),
      m_viewport_value(o.m_viewport_value), m_viewport_changed(o.m_viewport_changed),
      m_scissor_rect_access(&m_scissor_rect_value, &m_scissor_changed),
      m_scissor_enabled_access(&m_scissor_enabled_value, &m_scissor_changed),
      m_scissor_enabled_value(o.m_scissor_enabled_value), m_scissor_rect_value(o.m_scissor_rect_value),
      m_scissor_changed(o.m_scissor_changed), m_frame_buffer(o.m_frame_buffer),
      m_no_draw_buffers(o.m_no_draw_buffers), m_draw_buffers(o.m_draw_buffers), m_hdc(o.m_hdc),
      m_active(o.m_active), m_state(o.m_state) {}

// Takes this object out of the device state, where the next begin would otherwise follow a
// dangling pointer.
base::~base() {
    if (m_state && m_state->m_active_output == this) {
        m_active = false;
        m_state->m_active_output = nullptr;
    }
    m_hdc = nullptr;
}

void base::configure(unsigned int frame_buffer, int no_draw_buffers, const unsigned int* draw_buffers,
                     glm::ivec4 corners) {
    configure(frame_buffer, no_draw_buffers, draw_buffers, nullptr, corners);
}

void base::configure(unsigned int frame_buffer, int no_draw_buffers, const unsigned int* draw_buffers, HDC hdc,
                     glm::ivec4 corners) {
    // The list is kept by pointer, so it has to outlive its use here. corners holds two corner
    // points, not a position and a size.
    m_frame_buffer = frame_buffer;
    m_no_draw_buffers = no_draw_buffers;
    m_draw_buffers = draw_buffers;
    if (corners != m_viewport_value) {
        m_viewport_value = corners;
        m_viewport_changed = true;
    }
    if (corners != m_scissor_rect_value) {
        m_scissor_rect_value = corners;
        m_scissor_changed = true;
    }
    if (m_scissor_enabled_value) {
        m_scissor_enabled_value = false;
        m_scissor_changed = true;
    }
    m_hdc = hdc;
}

// There are three cases. An active destination returns at once; one that ended but is still
// recorded only sets its flag again, since no other has taken over; otherwise this one replaces
// the recorded destination and selects its buffers.
void base::begin() const {
    if (m_active) return;
    if (m_state && m_state->m_active_output != this) {
        // A destination already ended is not ended again: its flush or swap
        // happened once, when it ended.
        if (base* previous = m_state->m_active_output; previous && previous->m_active) previous->end();
        m_state->m_active_output = const_cast<base*>(this);
        if (m_hdc && device::p_current()) device::current().hdc() = m_hdc;
        draw_buffer();
        // Another destination may have left its own scissor and viewport in GL, so both are marked
        // for the next update_draw_settings.
        m_scissor_changed = true;
        m_viewport_changed = true;
    }
    m_active = true;
}

// The device state keeps pointing here, which lets begin resume without binding again.
void base::end() const { m_active = false; }

// Uses m_state unchecked: begin calls this only when there is one.
void base::draw_buffer() const {
    if (m_frame_buffer != m_state->m_draw_frame_buffer) {
        bind_frame_buffer(GL_DRAW_FRAMEBUFFER, m_frame_buffer);
        m_state->m_draw_frame_buffer = m_frame_buffer;
    }
    if (m_no_draw_buffers == 1)
        glDrawBuffer(m_draw_buffers[0]);
    else if (glDrawBuffers)
        glDrawBuffers(m_no_draw_buffers, m_draw_buffers);
}

// Makes the first draw buffer the source for copy. The draw binding and the active destination
// stay as they are, so a source need not be begun.
void base::read_buffer() const {
    if (!m_state) return;
    if (m_frame_buffer != m_state->m_read_frame_buffer) {
        bind_frame_buffer(GL_READ_FRAMEBUFFER, m_frame_buffer);
        m_state->m_read_frame_buffer = m_frame_buffer;
    }
    if (m_no_draw_buffers > 0) glReadBuffer(m_draw_buffers[0]);
}

void base::update_draw_settings() {
    if (m_viewport_changed) {
        const glm::ivec4 v = m_viewport_value;
        // The record holds corners too, so an equal viewport sends nothing. Corners 10, 20, 110,
        // 70 become glViewport(10, 20, 100, 50).
        if (m_state && v != m_state->m_viewport) {
            glViewport(v.x, v.y, v.z - v.x, v.w - v.y);
            m_state->m_viewport = v;
        }
        m_viewport_changed = false;
    }
    if (m_scissor_changed) {
        // The scissor is not kept in the device state: every destination
        // that begins sends its own.
        if (m_scissor_enabled_value) {
            const glm::ivec4 s = m_scissor_rect_value;
            glEnable(GL_SCISSOR_TEST);
            glScissor(s.x, s.y, s.z - s.x, s.w - s.y);
        } else {
            glDisable(GL_SCISSOR_TEST);
        }
        m_scissor_changed = false;
    }
}

void base::clear() {
    if (m_state && m_state->m_active_output == this) {
        if (m_active) end();
        m_state->m_active_output = nullptr;
    }
    m_hdc = nullptr;
}

void base::clear_frame() {
    if (!m_active) begin();
    // glClear honours the scissor, so this destination's setting must reach GL first. The colour
    // is the one last given to glClearColor.
    update_draw_settings();
    glClear(GL_COLOR_BUFFER_BIT);
}

void base::operator=(const glm::vec4& c) {
    if (!m_active) begin();
    update_draw_settings();
    glClearColor(c.r, c.g, c.b, c.a);
    glClear(GL_COLOR_BUFFER_BIT);
}

void base::operator=(const glm::vec3& c) { *this = glm::vec4(c, 1.0f); }

void base::operator=(const base& source) { copy(subrect(), source.subrect()); }
void base::operator=(const base_subrect& source) { copy(subrect(), source); }

void base::copy(const base_subrect& destination, const base_subrect& source) {
    const base* to = destination.parent();
    const base* from = source.parent();
    if (!to || !from) return;
    if (!to->m_active) to->begin();
    from->read_buffer();
    if (glWindowPos2i) glWindowPos2i(destination.x(), destination.y());
    // Equal sizes copy pixel for pixel; a 64 by 64 region going to 128 by 128 is interpolated.
    const bool same_size = destination.xres() == source.xres() && destination.yres() == source.yres();
    blit(source.x(), source.y(), source.x() + source.xres(), source.y() + source.yres(), destination.x(),
         destination.y(), destination.x() + destination.xres(), destination.y() + destination.yres(),
         same_size ? GL_NEAREST : GL_LINEAR);
}

// ---- drawing ----

namespace {

void draw_indexed(const program::variables::var& v, GLenum mode, int first, int count) {
    const void* address;
    // For a pool, bind turns the offset into the address to pass; otherwise the offset itself is
    // the client address.
    if (memory::pool* p = v.pool()) {
        address = p->bind(GL_ELEMENT_ARRAY_BUFFER, v.offset());
    } else {
        // Client indices: an element array buffer left bound by an earlier
        // draw would turn the address into an offset into that buffer.
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
        address = reinterpret_cast<const void*>(std::uintptr_t(v.offset()));
    }
    // glDrawElements takes a byte address, so first is scaled by the index size: first 6 is byte
    // 12 for shorts and byte 24 for ints.
    const auto* bytes = static_cast<const unsigned char*>(address);
    switch (v.type()) {
    case GL_UNSIGNED_BYTE: glDrawElements(mode, count, GL_UNSIGNED_BYTE, bytes + first); break;
    case GL_UNSIGNED_SHORT: glDrawElements(mode, count, GL_UNSIGNED_SHORT, bytes + 2 * std::ptrdiff_t(first)); break;
    case GL_UNSIGNED_INT: glDrawElements(mode, count, GL_UNSIGNED_INT, bytes + 4 * std::ptrdiff_t(first)); break;
    default: break;  // no index type: nothing is drawn
    }
}

}  // namespace

// Variables and state are applied before the GL call that uses them. The routine and the variable
// set must not be null. The variable named by p gives the count: vertices, or indices when
// indexed.
void base::draw(const primitive& p, bool indexed) {
    if (!m_active) begin();
    update_draw_settings();
    const program::routine* r = p.routine();
    const program::variables* vars = p.variables();
    r->assign_variables(*vars);
    r->assign_state(*vars);
    // A name that is no var of the set has nothing to count: nothing is drawn.
    const program::variables::var* v = p.name() ? vars->get_var(p.name()) : nullptr;
    if (!v) return;
    if (indexed)
        draw_indexed(*v, p.mode(), 0, v->size());
    else
        glDrawArrays(p.mode(), 0, v->size());
}

void base::operator=(const primitive& p) { draw(p, false); }

// An indexed primitive has the plain one's members; it is drawn through a
// plain view of them.
namespace {
struct as_plain : primitive {
    explicit as_plain(const primitive::indexed& i) : primitive(*i.routine(), *i.variables(), i.name(), i.mode()) {}
};
}  // namespace

void base::operator=(const primitive::indexed& p) { draw(as_plain(p), true); }

// ---- the kinds ----

front::front(HDC hdc, const glm::ivec4& corners) { configure(0, 1, &g_front_buffer, hdc, corners); }

front::~front() {
    if (is_active()) end();
}

void front::end(bool flush) const {
    if (flush) glFlush();
    base::end();
}

back::back(HDC hdc, const glm::ivec4& corners) : m_swap_hdc(hdc) { configure(0, 1, &g_back_buffer, hdc, corners); }

back::~back() {
    if (is_active()) end();
}

void back::end(bool swap) const {
    // m_swap_hdc is separate from the base's m_hdc, which clear() sets to null.
    if (swap) platform::gl::swap_buffers(m_swap_hdc);
    base::end();
}

// The buffer is a member because configure keeps a pointer to it; n = 2 gives GL_AUX0 + 2.
aux::aux(int n, const glm::ivec4& corners) : m_buffer(GL_AUX0 + unsigned(n)) { configure(0, 1, &m_buffer, corners); }

// The base copied a pointer to the m_buffer of o; it is redirected to this copy's own, which frees
// the copy from the lifetime of o.
aux::aux(const aux& o) : base(o), m_buffer(o.m_buffer) { set_draw_buffers(&m_buffer); }

aux::~aux() {
    if (is_active()) end();
}

variable::variable(e_type type, HDC hdc, const glm::ivec4& corners)
    : m_swap_hdc(hdc), m_type(type), m_buffer(variable_buffer(type)) {
    configure(0, 1, &m_buffer, hdc, corners);
}

variable::variable(const variable& o) : base(o), m_swap_hdc(o.m_swap_hdc), m_type(o.m_type), m_buffer(o.m_buffer) {
    set_draw_buffers(&m_buffer);
}

variable::~variable() {
    if (is_active()) end();
}

void variable::end(bool flush_or_swap) const {
    if (flush_or_swap) {
        // An auxiliary type matches neither test, so it just ends.
        if (m_type == front_buffer) glFlush();
        if (m_type == back_buffer) platform::gl::swap_buffers(m_swap_hdc);
    }
    base::end();
}

}  // namespace Kelvo::OpenGL::output
