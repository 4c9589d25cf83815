#pragma once
// The object tracker's parameter record and its per-frame result: plain value
// records with a pair of accessors per field and a static default per field,
// so that callers set parameters and read results without further calls.
#include <cstdint>

#include <glm/mat3x3.hpp>
#include <glm/vec2.hpp>

#include "vision/export.h"

namespace Kelvo::OpenGL::program {
class variables;
}

namespace Zurudezave::Optic {

enum e_object_detected : std::int32_t {
    e_object_detected_disabled = 0,
    e_object_detected_yes = 1,
    e_object_detected_no = 2,
};

// Bits of what the tracker draws into the frame.
enum e_preview_type : std::int32_t {
    e_preview_none = 0,
    e_preview_key = 1,
    e_preview_cropping = 2,
};

#define ZAV_OPTIC_FIELD(type, name)                     \
    type& name() { return m_##name; }                   \
    const type& name() const { return m_##name; }

struct ZURUDEZAVE_OPTIC_API object_tracking_data {
    struct ZURUDEZAVE_OPTIC_API color_data_type {
        float m_r = default_r(), m_g = default_g(), m_b = default_b();
        ZAV_OPTIC_FIELD(float, r)
        ZAV_OPTIC_FIELD(float, g)
        ZAV_OPTIC_FIELD(float, b)
        static constexpr float default_r() { return 200.0f / 255.0f; }
        static constexpr float default_g() { return 137.0f / 255.0f; }
        static constexpr float default_b() { return 119.0f / 255.0f; }
    };

    struct ZURUDEZAVE_OPTIC_API cropping_data_type {
        float m_left = 0.0f, m_right = 0.0f, m_top = 0.0f, m_bottom = 0.0f;
        ZAV_OPTIC_FIELD(float, left)
        ZAV_OPTIC_FIELD(float, right)
        ZAV_OPTIC_FIELD(float, top)
        ZAV_OPTIC_FIELD(float, bottom)
        static constexpr float default_left() { return 0.0f; }
        static constexpr float default_right() { return 0.0f; }
        static constexpr float default_top() { return 0.0f; }
        static constexpr float default_bottom() { return 0.0f; }
    };

    struct ZURUDEZAVE_OPTIC_API constraints_data_type {
        bool m_track_rotation = default_track_rotation();
        bool m_track_size = default_track_size();
        bool m_track_aspect = default_track_aspect();
        float m_size = default_size();
        float m_aspect_ratio = default_aspect_ratio();
        ZAV_OPTIC_FIELD(bool, track_rotation)
        ZAV_OPTIC_FIELD(bool, track_size)
        ZAV_OPTIC_FIELD(bool, track_aspect)
        ZAV_OPTIC_FIELD(float, size)
        ZAV_OPTIC_FIELD(float, aspect_ratio)
        static constexpr bool default_track_rotation() { return true; }
        static constexpr bool default_track_size() { return true; }
        static constexpr bool default_track_aspect() { return false; }
        static constexpr float default_size() { return 1.0f; }
        static constexpr float default_aspect_ratio() { return 1.7777778f; }
    };

    bool m_enabled = default_enabled();
    color_data_type m_color;
    cropping_data_type m_cropping;
    float m_tolerance_c = default_tolerance_c();
    float m_smoothness = default_smoothness();
    e_preview_type m_preview = default_preview();
    constraints_data_type m_constraints;
    float m_minimum_size = default_minimum_size();

    ZAV_OPTIC_FIELD(bool, enabled)
    ZAV_OPTIC_FIELD(color_data_type, color)
    ZAV_OPTIC_FIELD(cropping_data_type, cropping)
    ZAV_OPTIC_FIELD(float, tolerance_c)
    ZAV_OPTIC_FIELD(float, smoothness)
    ZAV_OPTIC_FIELD(e_preview_type, preview)
    ZAV_OPTIC_FIELD(constraints_data_type, constraints)
    ZAV_OPTIC_FIELD(float, minimum_size)

    // Shortcuts into the nested records, as the tracker's callers use them.
    bool& track_rotation() { return m_constraints.m_track_rotation; }
    const bool& track_rotation() const { return m_constraints.m_track_rotation; }
    bool& track_size() { return m_constraints.m_track_size; }
    const bool& track_size() const { return m_constraints.m_track_size; }
    bool& track_aspect() { return m_constraints.m_track_aspect; }
    const bool& track_aspect() const { return m_constraints.m_track_aspect; }

    static constexpr bool default_enabled() { return false; }
    static constexpr float default_tolerance_c() { return 0.7f; }
    static constexpr float default_smoothness() { return 0.3f; }
    static constexpr e_preview_type default_preview() { return e_preview_none; }
    static constexpr float default_minimum_size() { return 0.02f; }

    // GL preview of the colour key: a host fragment shader that includes
    // p_GL_fragment_program() and defines tracking_support_0 gets the key
    // alpha and the spill colour of a (Y', Cb, Cr) sample from the two vec4
    // variables of `slot` (0..3) written here. Unchanged values leave the
    // variables (and their change counts) untouched.
    void GL_set_shader_values(int slot, Kelvo::OpenGL::program::variables& variables) const;
    static const char* p_GL_fragment_program();
    static const char* p_GL_vertex_program();
};

struct ZURUDEZAVE_OPTIC_API object_tracking_info {
    e_object_detected m_object_detected = default_object_detected();
    glm::vec2 m_centre;
    glm::vec2 m_x_axis;
    glm::vec2 m_y_axis;

    ZAV_OPTIC_FIELD(e_object_detected, object_detected)
    ZAV_OPTIC_FIELD(glm::vec2, centre)
    ZAV_OPTIC_FIELD(glm::vec2, x_axis)
    ZAV_OPTIC_FIELD(glm::vec2, y_axis)

    static constexpr e_object_detected default_object_detected() { return e_object_detected_disabled; }

    // The object matrix: maps the unit square (-1..1) onto the fitted
    // rectangle; the x column is divided by the aspect. Identity when disabled.
    glm::mat3 operator()(float aspect) const;
    void operator()(glm::mat3& out, float aspect) const;
    glm::mat3 inverse(float aspect) const;
    void inverse(glm::mat3& out, float aspect) const;
};

#undef ZAV_OPTIC_FIELD

}  // namespace Zurudezave::Optic
