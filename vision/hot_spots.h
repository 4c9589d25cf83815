#pragma once
// The hot-spot test's object: its parameters as a public base, the values
// its set-up caches, and its constant vectors. The test itself belongs to
// the toolbox.
#include <cstdint>

#include <glm/mat4x4.hpp>

#include "vision/export.h"
#include "vision/hot_spots_data.h"

namespace Zurudezave::Optic {

class ZURUDEZAVE_OPTIC_API hot_spots : public hot_spots_data {
public:
    hot_spots() = default;
    hot_spots(const hot_spots&) = default;
    hot_spots& operator=(const hot_spots&) = default;

    static const glm::mat4 g_rgb_to_ycbcr;
    static const std::int16_t g_rgb_cbcr[2][8];
    static const std::uint16_t g16_255[8];
    static const std::uint16_t g16_1[8];
    static const std::int32_t g32_M1[4];
    static const std::uint32_t g_0_0_0_255[4];
    static const std::uint8_t g_shuffle_ycbcra[16];

protected:
    // (Cb, Cr) word pairs, the squared radius, a copy of the threshold; the
    // aligned vectors make the object 16-byte aligned.
    alignas(16) std::int16_t m_ref_cbcr[8];
    alignas(16) std::int32_t m_radius_sq[4];
    std::int32_t m_min_count;
};

}  // namespace Zurudezave::Optic
