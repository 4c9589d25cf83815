#pragma once
// The second tracker's object: its parameters as a public base, the key values
// its set-up caches, its block grid of distances and its constants. The
// tracking itself belongs to the toolbox.
#include <cstdint>

#include <glm/mat4x4.hpp>

#include "kelvo/bitmaps/bitmap.h"
#include "kelvo/bitmaps/bitmap_422.h"
#include "vision/export.h"
#include "vision/object_tracking_2_data.h"

namespace Zurudezave::Optic {

class ZURUDEZAVE_OPTIC_API object_tracking_2 : public object_tracking_2_data {
public:
    static constexpr int no_directions = 256;

    object_tracking_2() = default;
    // Copies hold a grid of their own (lines rounded to 16 bytes).
    object_tracking_2(const object_tracking_2& other) = default;
    object_tracking_2(object_tracking_2&& other) : object_tracking_2(static_cast<const object_tracking_2&>(other)) {}
    object_tracking_2& operator=(const object_tracking_2& other)
    {
        if (&other == this) return *this;
        object_tracking_2_data::operator=(other);
        for (int i = 0; i < 4; ++i) m_ref_cbcr[i] = other.m_ref_cbcr[i];
        m_ref_cb = other.m_ref_cb;
        m_ref_cr = other.m_ref_cr;
        m_ref_tolerance = other.m_ref_tolerance;
        m_distances.clear();  // takes the source's size, then its cells
        m_distances = other.m_distances;
        return *this;
    }
    object_tracking_2& operator=(object_tracking_2&& other) { return *this = static_cast<const object_tracking_2&>(other); }

    // Finds the block deepest inside the key-coloured area, casts rays from it
    // to the area's edge and draws them into the picture (white), although the
    // picture is passed as const. The float is not used; the record gets
    // nothing. With ZAV_OPTIC_DEBUG_DIR set the annotated picture is written
    // there as track2.png.
    void operator()(object_tracking_2_info& info,
                    const Kelvo::Bitmaps::bitmap_422<Kelvo::Bitmaps::pixel_ycbcr_u8>& picture, float aspect);
    const object_tracking_2_info operator()(const Kelvo::Bitmaps::bitmap_422<Kelvo::Bitmaps::pixel_ycbcr_u8>& picture,
                                            float aspect) const;

    static const glm::mat4 g_rgb_to_ycbcr;
    static const std::uint16_t g_255[8];
    // Ray directions (cos, sin) in 16.16; zero until the tracker first fills them.
    static std::int32_t g_directions[no_directions][2];

protected:
    // Blocks across and down; false when the grid cannot be had.
    bool setup(int blocks_x, int blocks_down) const;
    // The second chamfer pass; writes the deepest block's column and row.
    int chamfer_pass_2(int* const position) const;

    // Working state of every call, the by-value form included.
    alignas(16) mutable std::uint32_t m_ref_cbcr[4] = {};
    mutable int m_ref_cb = 0;
    mutable int m_ref_cr = 0;
    mutable int m_ref_tolerance = 0;
    mutable Kelvo::Bitmaps::bitmap<Kelvo::Bitmaps::pixel_y_u8> m_distances;
};

}  // namespace Zurudezave::Optic
