/*
 * Pushes the cached blending to GL and moves the cache from one device to another. sync() sends
 * the enable flag, factors, equations and constant colour in turn, through two static helpers that
 * choose between the combined and the separate GL call. These need a current context; the moves
 * touch no GL and leave the source with an empty attribute map.
 */
#include "kelvo/opengl/device_state.h"

#include "kelvo/opengl/gl.h"

namespace Kelvo::OpenGL {

// The source factors start as GL_SRC_COLOR, which no draw asks for, so the
// first blended draw always sets them.
device_state::blend_state_type::blend_state_type()
    : m_equation_color(GL_FUNC_ADD), m_equation_alpha(GL_FUNC_ADD), m_src_color(GL_SRC_COLOR),
      m_src_alpha(GL_SRC_COLOR), m_dst_color(GL_ZERO), m_dst_alpha(GL_ZERO) {}

void device_state::blend_state_type::blend_function(unsigned int sc, unsigned int dc, unsigned int sa, unsigned int da) {
    // An alpha factor of zero stands for "as the colour factors".
    if (sa != 0 && da != 0 && (sa != sc || da != dc))
        glBlendFuncSeparate(sc, dc, sa, da);
    else
        glBlendFunc(sc, dc);
}

void device_state::blend_state_type::blend_equation(unsigned int ec, unsigned int ea) {
    // Zero is no GL equation, so it can stand for "as the colour equation".
    if (ea != ec && ea != 0)
        glBlendEquationSeparate(ec, ea);
    else
        glBlendEquation(ec);
}

void device_state::blend_state_type::sync() {
    if (m_enabled)
        glEnable(GL_BLEND);
    else
        glDisable(GL_BLEND);
    // The arguments go as a colour pair and an alpha pair, while the fields are declared sources
    // first.
    blend_function(m_src_color, m_dst_color, m_src_alpha, m_dst_alpha);
    blend_equation(m_equation_color, m_equation_alpha);
    glBlendColor(m_color.r, m_color.g, m_color.b, m_color.a);
}

device_state::device_state(device_state&& o) noexcept
    : m_program_state{std::move(o.m_program_state)}, m_viewport(o.m_viewport),
      m_read_frame_buffer(o.m_read_frame_buffer), m_draw_frame_buffer(o.m_draw_frame_buffer),
      m_active_output(o.m_active_output), m_blend_state(o.m_blend_state), m_write_mask(o.m_write_mask),
      m_supports_memory_mapping(o.m_supports_memory_mapping) {
    // A moved-from map has unspecified contents; clearing it makes the source certain to hold no
    // attributes.
    o.m_program_state.m_attributes.clear();
}

device_state& device_state::operator=(device_state&& o) noexcept {
    // Without this test a self-move would clear its own attributes below.
    if (this == &o) return *this;
    m_program_state.m_attributes = std::move(o.m_program_state.m_attributes);
    o.m_program_state.m_attributes.clear();
    m_viewport = o.m_viewport;
    m_read_frame_buffer = o.m_read_frame_buffer;
    m_draw_frame_buffer = o.m_draw_frame_buffer;
    m_active_output = o.m_active_output;
    m_blend_state = o.m_blend_state;
    m_write_mask = o.m_write_mask;
    m_supports_memory_mapping = o.m_supports_memory_mapping;
    return *this;
}

}  // namespace Kelvo::OpenGL
