#pragma once
// Render destinations: where clears, draws and pixel copies go. A
// destination names a frame buffer (0: the context's own), its draw buffers,
// an optional DC, a viewport and a scissor rectangle. At most one is active
// per device: beginning one ends the previous one (flushing a front buffer,
// swapping a back buffer) while that one is still active. Bindings and the
// viewport go through the device state, so unchanged state is not sent
// again. Assignment is the transfer verb: a colour clears, a destination or
// region copies pixels, a primitive draws.
#include "kelvo/opengl/device_state.h"
#include "kelvo/opengl/export.h"
#include "kelvo/opengl/image_transfer.h"
#include "kelvo/opengl/primitive.h"
#include "platform/gl/gl_platform.h"

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

namespace Kelvo::OpenGL {
class array_all;
class array_all_subrect;
class texture_all_subrect;
}  // namespace Kelvo::OpenGL

namespace Kelvo::OpenGL::output {

using platform::gl::HDC;

// One setting of a destination: reading gives the value; assigning a value
// that differs stores it and marks the setting to be sent at the next draw.
template <class T>
class parameter_access {
public:
    parameter_access(T* value, bool* changed) : m_value(value), m_changed(changed) {}
    operator const T&() const { return *m_value; }
    const T& get() const { return *m_value; }
    parameter_access& operator=(const T& value) {
        if (!(*m_value == value)) {
            *m_value = value;
            *m_changed = true;
        }
        return *this;
    }
    parameter_access& operator=(const parameter_access& other) { return *this = other.get(); }

private:
    T* m_value;
    bool* m_changed;
};

class base;

// A region of a destination, in destination coordinates; owns nothing.
class KELVO_OPENGL_API base_subrect {
public:
    base_subrect() = default;
    base_subrect(base& parent, int x, int y, int width, int height)
        : m_parent(&parent), m_x(x), m_y(y), m_width(width), m_height(height) {}
    base_subrect(base_subrect& outer, int x, int y, int width, int height)
        : m_parent(outer.m_parent), m_x(x), m_y(y), m_width(width), m_height(height) {}
    base_subrect(const base_subrect&) = default;

    base* parent() { return m_parent; }
    const base* parent() const { return m_parent; }
    int x() const { return m_x; }
    int y() const { return m_y; }
    int xres() const { return m_width; }
    int yres() const { return m_height; }
    int zres() const { return 1; }
    // Coordinates are the destination's, not offsets into this region.
    base_subrect subrect(int x, int y, int width, int height) const {
        base_subrect r(*this);
        r.m_x = x, r.m_y = y, r.m_width = width, r.m_height = height;
        return r;
    }
    base_subrect subrect() const { return *this; }
    void move(const base_subrect& other) {
        m_parent = other.m_parent, m_x = other.m_x, m_y = other.m_y;
        m_width = other.m_width, m_height = other.m_height;
    }

    // Pixel copies into this region (colour only; scaled copies filter).
    void operator=(const base_subrect& source);
    void operator=(const base& source);
    // Draws a CPU image (level 0 from its origin) or a box of one into this
    // region, from its lower-left corner upwards, one image pixel per pixel;
    // clipped to the region, the box and what the level holds from the
    // box's origin. Block images are refused, with no GL call.
    void operator=(const array_all& source);
    void operator=(const array_all_subrect& source);
    // The same for images of one pixel type (array.h must be included to use
    // them).
    template <class T>
    void operator=(const array<T>& source) {
        transfer::write_out(*this, transfer::source_of(source), transfer::level_box(source, 0), 0);
    }
    template <class T>
    void operator=(const array_subrect<T>& source) {
        if (source.parent)
            transfer::write_out(*this, transfer::source_of(*source.parent), transfer::box_of(source),
                                source.mipmap_level);
    }
    // Reads this region into the box (see array_all_subrect::operator=).
    void copy_to(const array_all_subrect& target) const;
    template <class T>
    void copy_to(const array_subrect<T>& target) const {
        if (target.parent)
            transfer::read_back(*this, transfer::source_of(*target.parent), transfer::box_of(target),
                                target.mipmap_level);
    }
    // Copies this region into the texture box on the GPU (see
    // texture_all_subrect::operator=).
    void copy_to(const texture_all_subrect& target) const;

private:
    base* m_parent = nullptr;
    int m_x = 0, m_y = 0, m_width = 0, m_height = 0;
};

class KELVO_OPENGL_API base {
public:
    // Makes this the device's active destination (see the header comment).
    void begin() const;
    virtual void end() const;
    bool is_active() const { return m_active; }

    void clear_frame();
    bool operator<(const base& other) const { return m_frame_buffer < other.m_frame_buffer; }

    int xres() const { return m_viewport_value.z - m_viewport_value.x; }
    int yres() const { return m_viewport_value.w - m_viewport_value.y; }
    int zres() const { return 1; }
    unsigned int frame_buffer() const { return m_frame_buffer; }
    int no_draw_buffers() const { return m_no_draw_buffers; }
    const unsigned int* draw_buffers() const { return m_draw_buffers; }
    HDC hdc() const { return m_hdc; }

    parameter_access<glm::ivec4>& viewport() { return m_viewport_access; }
    const parameter_access<glm::ivec4>& viewport() const { return m_viewport_access; }
    parameter_access<glm::ivec4>& scissor_rect() { return m_scissor_rect_access; }
    const parameter_access<glm::ivec4>& scissor_rect() const { return m_scissor_rect_access; }
    parameter_access<bool>& scissor_enabled() { return m_scissor_enabled_access; }
    const parameter_access<bool>& scissor_enabled() const { return m_scissor_enabled_access; }

    base_subrect subrect(int x, int y, int width, int height) { return {*this, x, y, width, height}; }
    const base_subrect subrect(int x, int y, int width, int height) const {
        return {const_cast<base&>(*this), x, y, width, height};
    }
    // The whole area from (0, 0), whatever the viewport's corner.
    base_subrect subrect() { return subrect(0, 0, xres(), yres()); }
    const base_subrect subrect() const { return subrect(0, 0, xres(), yres()); }

    // Clears to a colour; a colour without alpha clears with alpha 1.
    void operator=(const glm::vec4& colour);
    void operator=(const glm::vec3& colour);
    void operator=(const base& source);
    void operator=(const base_subrect& source);
    void operator=(const primitive& p);
    void operator=(const primitive::indexed& p);
    // Draws a CPU image into the whole destination (see base_subrect).
    void operator=(const array_all& source);
    void operator=(const array_all_subrect& source);
    template <class T>
    void operator=(const array<T>& source) {
        subrect() = source;
    }
    template <class T>
    void operator=(const array_subrect<T>& source) {
        subrect() = source;
    }

protected:
    base();
    base(const base& other);
    ~base();

    void configure(unsigned int frame_buffer, int no_draw_buffers, const unsigned int* draw_buffers,
                   glm::ivec4 corners);
    void configure(unsigned int frame_buffer, int no_draw_buffers, const unsigned int* draw_buffers, HDC hdc,
                   glm::ivec4 corners);
    void draw_buffer() const;
    void update_draw_settings();
    void clear();
    // Points the draw-buffer list at storage of the kind's own (copies).
    void set_draw_buffers(const unsigned int* draw_buffers) { m_draw_buffers = draw_buffers; }

private:
    friend class base_subrect;
    friend void transfer::read_back(const output::base_subrect&, const transfer::image_source&, const transfer::box&,
                                   int);
    void read_buffer() const;
    static void copy(const base_subrect& destination, const base_subrect& source);
    void draw(const primitive& p, bool indexed);

    parameter_access<glm::ivec4> m_viewport_access;
    glm::ivec4 m_viewport_value{0};
    mutable bool m_viewport_changed = false;
    parameter_access<glm::ivec4> m_scissor_rect_access;
    parameter_access<bool> m_scissor_enabled_access;
    bool m_scissor_enabled_value = false;
    glm::ivec4 m_scissor_rect_value{0};
    mutable bool m_scissor_changed = false;
    unsigned int m_frame_buffer = 0;
    int m_no_draw_buffers = 0;
    const unsigned int* m_draw_buffers = nullptr;
    HDC m_hdc = nullptr;
    mutable bool m_active = false;
    device_state* m_state;
};

// The kinds forward the transfers to the base; copy assignment between two
// destinations of one kind copies pixels and keeps the assigned-to
// destination's own buffer and DC.
#define KELVO_OPENGL_OUTPUT_ASSIGNMENTS(KIND)              \
    using base::operator=;                                  \
    void operator=(const KIND& source) { base::operator=(static_cast<const base&>(source)); }

class KELVO_OPENGL_API front : public base {
public:
    front(HDC hdc, const glm::ivec4& corners);
    front(HDC hdc, const glm::ivec2& size) : front(hdc, glm::ivec4(0, 0, size.x, size.y)) {}
    front(const front&) = default;
    ~front();
    void end() const override { end(true); }
    void end(bool flush) const;
    KELVO_OPENGL_OUTPUT_ASSIGNMENTS(front)
};

class KELVO_OPENGL_API back : public base {
public:
    back(HDC hdc, const glm::ivec4& corners);
    back(HDC hdc, const glm::ivec2& size) : back(hdc, glm::ivec4(0, 0, size.x, size.y)) {}
    back(const back&) = default;
    ~back();
    void end() const override { end(true); }
    void end(bool swap) const;
    KELVO_OPENGL_OUTPUT_ASSIGNMENTS(back)

private:
    HDC m_swap_hdc;
};

class KELVO_OPENGL_API aux : public base {
public:
    aux(int n, const glm::ivec4& corners);
    aux(int n, const glm::ivec2& size) : aux(n, glm::ivec4(0, 0, size.x, size.y)) {}
    aux(const aux& other);
    ~aux();
    KELVO_OPENGL_OUTPUT_ASSIGNMENTS(aux)

private:
    unsigned int m_buffer;
};

class KELVO_OPENGL_API variable : public base {
public:
    // 0: the front buffer, 1: the back buffer, 2 to 9: the auxiliary buffers
    // 0 to 7; any other value draws into the front buffer and ends without
    // flushing or swapping.
    enum e_type : int { front_buffer = 0, back_buffer = 1, aux_buffer_0 = 2, aux_buffer_7 = 9 };

    variable(e_type type, HDC hdc, const glm::ivec4& corners);
    variable(e_type type, HDC hdc, const glm::ivec2& size)
        : variable(type, hdc, glm::ivec4(0, 0, size.x, size.y)) {}
    variable(const variable& other);
    ~variable();
    void end() const override { end(true); }
    void end(bool flush_or_swap) const;
    e_type type() const { return m_type; }
    KELVO_OPENGL_OUTPUT_ASSIGNMENTS(variable)

private:
    HDC m_swap_hdc;
    e_type m_type;
    unsigned int m_buffer;
};

}  // namespace Kelvo::OpenGL::output
