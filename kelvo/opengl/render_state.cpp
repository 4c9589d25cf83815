// Render state from a variable set's specially named state variables,
// through the device state cache.
#include "kelvo/opengl/device_state.h"
#include "kelvo/opengl/gl.h"
#include "kelvo/opengl/program_variables.h"

namespace Kelvo::OpenGL {

// Looks up each state variable by name and compares blend state with the copy in m_blend_state, so
// that unchanged values cost no GL call. Code that changes blending directly through GL must keep
// that copy in step, or a needed call is skipped here.
void device_state::assign_state(const program::variables& v) {
    using var = program::variables::var;
    if (const var* m = v.get_var("gl_ColorMask")) {
        const glm::bvec4 b = m->get_bvec4();
        glColorMask(b.x, b.y, b.z, b.w);
    }
    // Only the first component counts; without the variable the depth mask stays as it is.
    if (const var* m = v.get_var("gl_DepthMask")) glDepthMask(m->get_bvec4().x);
    const var* write = v.get_var("gl_WriteMask");
    const glm::bvec4 w = write ? write->get_bvec4() : glm::bvec4(true);
    if (w != m_write_mask) {
        glColorMask(w.x, w.y, w.z, w.w);
        m_write_mask = w;
    }
    const var* enable = v.get_var("gl_BlendEnable");
    // A missing gl_BlendEnable counts as false, so a set that does not mention blending turns it
    // off.
    if (enable && enable->get_bvec4().x) {
        auto read = [&](const char* name, unsigned int fallback) {
            const var* x = v.get_var(name);
            return x ? x->get_enum() : fallback;
        };
        const unsigned int sc = read("gl_BlendFunc_color_src", GL_ONE);
        const unsigned int dc = read("gl_BlendFunc_color_dst", GL_ZERO);
        // Alpha factors default to the colour factors. With only gl_BlendFunc_color_src set to
        // GL_SRC_ALPHA, both sources are GL_SRC_ALPHA and both destinations GL_ZERO.
        const unsigned int sa = read("gl_BlendFunc_alpha_src", sc);
        const unsigned int da = read("gl_BlendFunc_alpha_dst", dc);
        const unsigned int ec = read("gl_BlendEquation_color", GL_FUNC_ADD);
        const unsigned int ea = read("gl_BlendEquation_alpha", GL_FUNC_ADD);
        blend_state_type& b = m_blend_state;
        if (!b.m_enabled) {
            glEnable(GL_BLEND);
            b.m_enabled = true;
        }
        if (sc != b.m_src_color || dc != b.m_dst_color || sa != b.m_src_alpha || da != b.m_dst_alpha) {
            blend_state_type::blend_function(sc, dc, sa, da);
            b.m_src_color = sc;
            b.m_dst_color = dc;
            b.m_src_alpha = sa;
            b.m_dst_alpha = da;
        }
        if (ec != b.m_equation_color || ea != b.m_equation_alpha) {
            blend_state_type::blend_equation(ec, ea);
            b.m_equation_color = ec;
            b.m_equation_alpha = ea;
        }
        // Without this variable the previous blend colour stays in force.
        if (const var* c = v.get_var("gl_BlendColor")) {
            const glm::vec4 colour = c->get_vec4();
            // Compared one by one, so that a NaN always differs.
            if (!(colour.r == b.m_color.r && colour.g == b.m_color.g && colour.b == b.m_color.b &&
                  colour.a == b.m_color.a)) {
                glBlendColor(colour.r, colour.g, colour.b, colour.a);
                b.m_color = colour;
            }
        }
    } else if (m_blend_state.m_enabled) {
        glDisable(GL_BLEND);
        // Only the flag changes: GL keeps factors, equations and colour while blending is off, so
        // their cached values still hold when it is enabled again.
        m_blend_state.m_enabled = false;
    }
}

}  // namespace Kelvo::OpenGL
