#pragma once
// The hot-spot test's object: its parameters as a public base, the values
// its set-up caches, and its constant vectors. The test itself belongs to
// the toolbox.
#include <cstdint>

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>

#include "kelvo/bitmaps/bitmap.h"
#include "kelvo/bitmaps/bitmap_422.h"
#include "vision/export.h"
#include "vision/hot_spots_data.h"

namespace Kelvo::Zuzuzerodured3::video {
class message;
}

namespace Zurudezave::Optic {

class ZURUDEZAVE_OPTIC_API hot_spots : public hot_spots_data {
public:
    hot_spots() = default;
    hot_spots(const hot_spots&) = default;
    hot_spots& operator=(const hot_spots&) = default;

    // Each form writes all eight entries; aspect 0 means width / height in
    // pixels (of the luma plane for the planar forms).
    void operator()(hot_spots_info& info, const Kelvo::Bitmaps::bitmap<Kelvo::Bitmaps::pixel_bgra_u8>& picture,
                    float aspect);
    void operator()(hot_spots_info& info, const Kelvo::Bitmaps::bitmap_422<Kelvo::Bitmaps::pixel_ycbcr_u8>& picture,
                    float aspect);
    void operator()(hot_spots_info& info, const Kelvo::Bitmaps::bitmap<Kelvo::Bitmaps::pixel_ycbcra_u8>& picture,
                    float aspect);
    void operator()(hot_spots_info& info, const Kelvo::Bitmaps::bitmap<Kelvo::Bitmaps::pixel_y_u8>& y,
                    const Kelvo::Bitmaps::bitmap<Kelvo::Bitmaps::pixel_cbcr_u8>& cbcr, float aspect);
    void operator()(hot_spots_info& info, const Kelvo::Bitmaps::bitmap<Kelvo::Bitmaps::pixel_y_u8>& y,
                    const Kelvo::Bitmaps::bitmap<Kelvo::Bitmaps::pixel_cb_u8>& cb,
                    const Kelvo::Bitmaps::bitmap<Kelvo::Bitmaps::pixel_cr_u8>& cr, float aspect);
    // A frame of the messaging library: the whole frame, or of a woven frame
    // the field that second_field names; layouts without 8-bit planes test no
    // spot. frame must not be null.
    void operator()(hot_spots_info& info, const Kelvo::Zuzuzerodured3::video::message* frame, bool second_field);

    // The same by value; they refresh the cached values too.
    hot_spots_info operator()(const Kelvo::Bitmaps::bitmap<Kelvo::Bitmaps::pixel_bgra_u8>& picture, float aspect) const;
    hot_spots_info operator()(const Kelvo::Bitmaps::bitmap_422<Kelvo::Bitmaps::pixel_ycbcr_u8>& picture,
                              float aspect) const;
    hot_spots_info operator()(const Kelvo::Bitmaps::bitmap<Kelvo::Bitmaps::pixel_ycbcra_u8>& picture,
                              float aspect) const;
    hot_spots_info operator()(const Kelvo::Bitmaps::bitmap<Kelvo::Bitmaps::pixel_y_u8>& y,
                              const Kelvo::Bitmaps::bitmap<Kelvo::Bitmaps::pixel_cbcr_u8>& cbcr, float aspect) const;
    hot_spots_info operator()(const Kelvo::Bitmaps::bitmap<Kelvo::Bitmaps::pixel_y_u8>& y,
                              const Kelvo::Bitmaps::bitmap<Kelvo::Bitmaps::pixel_cb_u8>& cb,
                              const Kelvo::Bitmaps::bitmap<Kelvo::Bitmaps::pixel_cr_u8>& cr, float aspect) const;
    hot_spots_info operator()(const Kelvo::Zuzuzerodured3::video::message* frame, bool second_field) const;

    static const glm::mat4 g_rgb_to_ycbcr;
    static const std::int16_t g_rgb_cbcr[2][8];
    static const std::uint16_t g16_255[8];
    static const std::uint16_t g16_1[8];
    static const std::int32_t g32_M1[4];
    static const std::uint32_t g_0_0_0_255[4];
    static const std::uint8_t g_shuffle_ycbcra[16];

protected:
    void setup() const;
    // The spot rectangles of a W x H picture, each handed to the layout's test.
    template <typename Test>
    void run_spots(hot_spots_info& info, int w, int h, float aspect, const Test& test) const;

    // (Cb, Cr) word pairs, the squared radius, a copy of the threshold; the
    // aligned vectors make the object 16-byte aligned. Every test rewrites
    // them, the by-value forms included, so they are working state.
    alignas(16) mutable std::int16_t m_ref_cbcr[8];
    alignas(16) mutable std::int32_t m_radius_sq[4];
    mutable std::int32_t m_min_count;
};

}  // namespace Zurudezave::Optic
