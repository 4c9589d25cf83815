/*
 * Holds the settings that the second tracker inherits as its public base, each starting from a
 * static default, and a result record without fields. The tracker reads the settings anew on each
 * call, so changes take effect with the next picture.
 */
#pragma once
// Parameters and (empty) result of the second tracker of the toolbox.
#include "vision/export.h"
#include "vision/record_fields.h"

namespace Zurudezave::Optic {

struct ZURUDEZAVE_OPTIC_API object_tracking_2_data {
    struct ZURUDEZAVE_OPTIC_API color_data_type {
        float m_r = default_r(), m_g = default_g(), m_b = default_b();
        ZAV_OPTIC_RECORD_FIELD(float, r)
        ZAV_OPTIC_RECORD_FIELD(float, g)
        ZAV_OPTIC_RECORD_FIELD(float, b)
        static constexpr float default_r() { return 200.0f / 255.0f; }
        static constexpr float default_g() { return 137.0f / 255.0f; }
        static constexpr float default_b() { return 119.0f / 255.0f; }
    };
    bool m_enabled = default_enabled();
    color_data_type m_color;
    // A fraction of 255, compared with the sum of the Cb and Cr differences. The default becomes
    // 20: differences of 12 and 7 match, 12 and 8 do not.
    float m_tolerance = default_tolerance();
    ZAV_OPTIC_RECORD_FIELD(bool, enabled)
    ZAV_OPTIC_RECORD_FIELD(color_data_type, color)
    ZAV_OPTIC_RECORD_FIELD(float, tolerance)
    static constexpr bool default_enabled() { return false; }
    static constexpr float default_tolerance() { return 20.0f / 255.0f; }
};

struct ZURUDEZAVE_OPTIC_API object_tracking_2_info {
    object_tracking_2_info() = default;
    object_tracking_2_info(const object_tracking_2_info&) = default;
    // There is no field to copy, so assignment leaves the target as it is.
    object_tracking_2_info& operator=(const object_tracking_2_info&) { return *this; }
    object_tracking_2_info& operator=(object_tracking_2_info&&) { return *this; }
};

}  // namespace Zurudezave::Optic
