// The tracker's colour key as GLSL: the key and spill-weight variables and the
// fragment-stage functions that read them. The key is the tracker's own chroma
// weight (full inside radius - soft, zero from radius on); the spill candidates
// replace the dominant primary of the key colour in a sample.
#include <algorithm>

#include "kelvo/opengl/program_variables.h"
#include "vision/object_tracking.h"

namespace Zurudezave::Optic {

namespace {

const char* const k_key_names[4] = {"tracking_ref_0_cb_cr_mul_add", "tracking_ref_1_cb_cr_mul_add",
                                    "tracking_ref_2_cb_cr_mul_add", "tracking_ref_3_cb_cr_mul_add"};
const char* const k_weight_names[4] = {"tracking_wgt_0_r_g_b", "tracking_wgt_1_r_g_b", "tracking_wgt_2_r_g_b",
                                       "tracking_wgt_3_r_g_b"};

// A sample arrives as (Y', Cb, Cr); each mat3 is given column by column, so its
// columns are the weights of Y', Cb and Cr. Y' feeds the first component only.
const char k_fragment_text[] =
    "uniform vec4 tracking_ref_0_cb_cr_mul_add;\n"
    "uniform vec4 tracking_ref_1_cb_cr_mul_add;\n"
    "uniform vec4 tracking_ref_2_cb_cr_mul_add;\n"
    "uniform vec4 tracking_ref_3_cb_cr_mul_add;\n"
    "uniform vec4 tracking_wgt_0_r_g_b;\n"
    "uniform vec4 tracking_wgt_1_r_g_b;\n"
    "uniform vec4 tracking_wgt_2_r_g_b;\n"
    "uniform vec4 tracking_wgt_3_r_g_b;\n"
    "\n"
    "float tracking_alpha_0( vec3 col )\n"
    "{\n"
    "#ifdef tracking_support_0\n"
    "    vec2 dcol = abs( col.gb - tracking_ref_0_cb_cr_mul_add.rg );\n"
    "    float alpha = tracking_ref_0_cb_cr_mul_add.a - ( dcol.r + dcol.g ) * tracking_ref_0_cb_cr_mul_add.b;\n"
    "    return clamp( alpha, 0.0, 1.0 );\n"
    "#else\n"
    "    return 1.0;\n"
    "#endif\n"
    "}\n"
    "\n"
    "vec3 tracking_spill_0( vec3 col )\n"
    "{\n"
    "#ifdef tracking_support_0\n"
    "    vec3 spill_col_r = vec3( 0.1528, -0.0884, 0.2618 ) + mat3( 1.0, 0.0, 0.0, 0.2098, 0.8793, 0.3577, -0.5142, 0.2967, 0.1207 ) * col;\n"
    "    vec3 spill_col_g = vec3( -0.7623, 0.4398, 0.5560 ) + mat3( 1.0, 0.0, 0.0, 0.7063, 0.5923, -0.5146, 0.8124, -0.4684, 0.4070 ) * col;\n"
    "    vec3 spill_col_b = vec3( 0.0891, 0.4015, -0.0652 ) + mat3( 1.0, 0.0, 0.0, -0.2162, 0.0280, 0.1578, 0.0388, 0.1722, 0.9720 ) * col;\n"
    "    return tracking_wgt_0_r_g_b.r * spill_col_r + tracking_wgt_0_r_g_b.g * spill_col_g + tracking_wgt_0_r_g_b.b * spill_col_b;\n"
    "#else\n"
    "    return col;\n"
    "#endif\n"
    "}\n";

}  // namespace

void object_tracking_data::GL_set_shader_values(int slot, Kelvo::OpenGL::program::variables& variables) const
{
    const float r = m_color.m_r, g = m_color.m_g, b = m_color.m_b;
    const glm::vec4 ycbcr = object_tracking::g_rgb_to_ycbcr * glm::vec4(r, g, b, 1.0f);

    // Only a strictly largest channel selects a spill candidate.
    glm::vec4 weights(0.0f);
    if (r > g && r > b)
        weights.x = 1.0f;
    else if (g > r && g > b)
        weights.y = 1.0f;
    else if (b > r && b > g)
        weights.z = 1.0f;

    const float radius = std::max(0.0f, 0.5f * m_tolerance_c);
    const float soft = std::max(0.01f, 0.3f * m_smoothness);
    const float inner = radius - soft;
    const float mul = 1.0f / (radius - inner);
    const float add = radius * mul;

    variables[k_key_names[slot]] =
        glm::vec4(std::clamp(ycbcr.y, 0.0f, 1.0f), std::clamp(ycbcr.z, 0.0f, 1.0f), mul, add);
    variables[k_weight_names[slot]] = weights;
}

const char* object_tracking_data::p_GL_fragment_program() { return k_fragment_text; }

const char* object_tracking_data::p_GL_vertex_program() { return ""; }

}  // namespace Zurudezave::Optic
