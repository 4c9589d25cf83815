/*
 * Holds the settings a hot-spot test reads and the eight answers it writes. A new hot_spots_data
 * takes its plain values from the default_ functions, and its constructor then places the spots,
 * whose positions have no initialiser of their own. The test object derives from this record, so
 * settings are changed directly on it and persist between frames, while a hot_spots_info is handed
 * to each call separately. Both arrays are indexed 0 to 7, and their two no_spots constants have
 * to stay equal.
 */
#pragma once
// Parameters and result of the hot-spot colour test: eight square spots, each
// tested for the key colour.
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "vision/export.h"
#include "vision/object_tracking_data.h"
#include "vision/record_fields.h"

namespace Zurudezave::Optic {

struct ZURUDEZAVE_OPTIC_API hot_spots_data {
    static constexpr int no_spots = 8;

    struct ZURUDEZAVE_OPTIC_API color_data_type {
        // Member initialisers are compiled as if the class were complete, so they may call the
        // default_ functions declared below. The default key is about (0.196, 0.353, 0.627) on a 0
        // to 1 scale.
        float m_r = default_r(), m_g = default_g(), m_b = default_b();
        ZAV_OPTIC_RECORD_FIELD(float, r)
        ZAV_OPTIC_RECORD_FIELD(float, g)
        ZAV_OPTIC_RECORD_FIELD(float, b)
        static constexpr float default_r() { return 50.0f / 255.0f; }
        static constexpr float default_g() { return 90.0f / 255.0f; }
        static constexpr float default_b() { return 160.0f / 255.0f; }
    };
    struct ZURUDEZAVE_OPTIC_API cropping_data_type {
        float m_left = 0.0f, m_right = 0.0f, m_top = 0.0f, m_bottom = 0.0f;
        ZAV_OPTIC_RECORD_FIELD(float, left)
        ZAV_OPTIC_RECORD_FIELD(float, right)
        ZAV_OPTIC_RECORD_FIELD(float, top)
        ZAV_OPTIC_RECORD_FIELD(float, bottom)
        static constexpr float default_left() { return 0.0f; }
        static constexpr float default_right() { return 0.0f; }
        static constexpr float default_top() { return 0.0f; }
        static constexpr float default_bottom() { return 0.0f; }
    };
    struct ZURUDEZAVE_OPTIC_API spot_data_type {
        bool m_enabled = default_enabled();
        glm::vec2 m_posn;  // unset until the parameter record places it
        float m_size = default_size();
        ZAV_OPTIC_RECORD_FIELD(bool, enabled)
        ZAV_OPTIC_RECORD_FIELD(glm::vec2, posn)
        ZAV_OPTIC_RECORD_FIELD(float, size)
        static constexpr bool default_enabled() { return false; }
        static constexpr float default_size() { return 0.03f; }
    };
    // The struct around the array lets all eight spots be copied or assigned as one value, which a
    // bare array does not allow.
    struct ZURUDEZAVE_OPTIC_API s__spots {
        spot_data_type v[no_spots];
    };

    bool m_enabled = default_enabled();
    color_data_type m_color;
    cropping_data_type m_cropping;
    float m_tolerance_c = default_tolerance_c();
    float m_smoothness = default_smoothness();
    int m_threshold = default_threshold();
    s__spots m_spots;

    // Puts spot i at the angle (i + 0.5) * 45 degrees, turning from +y towards +x, so spot 0 lies
    // at about (0.38, 0.92).
    hot_spots_data();

    ZAV_OPTIC_RECORD_FIELD(bool, enabled)
    ZAV_OPTIC_RECORD_FIELD(color_data_type, color)
    ZAV_OPTIC_RECORD_FIELD(cropping_data_type, cropping)
    ZAV_OPTIC_RECORD_FIELD(float, tolerance_c)
    ZAV_OPTIC_RECORD_FIELD(float, smoothness)
    ZAV_OPTIC_RECORD_FIELD(int, threshold)
    s__spots& spots() { return m_spots; }
    const s__spots& spots() const { return m_spots; }
    // No range check: 0 <= i < 8 is the caller's duty.
    spot_data_type& spots(int i) { return m_spots.v[i]; }
    const spot_data_type& spots(int i) const { return m_spots.v[i]; }
    static constexpr int size_spots() { return no_spots; }

    static constexpr bool default_enabled() { return false; }
    static constexpr float default_tolerance_c() { return 0.7f; }
    static constexpr float default_smoothness() { return 0.3f; }
    static constexpr int default_threshold() { return 64; }
    // Spot i's default place on the unit circle, and the colour it is drawn in.
    static glm::vec2 default_position(int i);
    // Spots step by 0.75 along the hue ring, so spot 1 is (1, 0.75, 0). The index is masked with
    // 7, so 8 gives spot 0's colour.
    static glm::vec3 preview_color(int i);
};

struct ZURUDEZAVE_OPTIC_API hot_spots_info {
    static constexpr int no_spots = 8;
    struct ZURUDEZAVE_OPTIC_API s__detected {
        e_object_detected v[no_spots];
    };
    // The braces zero all eight entries; hot_spots_message() assigns a fresh record to wipe old
    // answers when a frame has no views.
    s__detected m_detected{};

    s__detected& detected() { return m_detected; }
    const s__detected& detected() const { return m_detected; }
    e_object_detected& detected(int i) { return m_detected.v[i]; }
    const e_object_detected& detected(int i) const { return m_detected.v[i]; }
    static constexpr int size_detected() { return no_spots; }
};

}  // namespace Zurudezave::Optic
