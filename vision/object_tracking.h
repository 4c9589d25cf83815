#pragma once
// The colour-object tracker: a chroma-distance key, weighted moments of blocks
// of 8x8 chroma samples, the heaviest 8-connected blob inside the crop
// rectangle and a rectangle fitted to its moments. One tracker serves one
// thread at a time; it keeps its block grid between frames.
#include <cstdint>
#include <vector>

#include <glm/mat2x2.hpp>
#include <glm/vec2.hpp>

#include "kelvo/bitmaps/bitmap.h"
#include "kelvo/bitmaps/bitmap_422.h"
#include "kelvo/bitmaps/pixel_types.h"
#include "vision/export.h"
#include "vision/object_tracking_data.h"

#include <glm/mat4x4.hpp>

namespace Kelvo::Zuzuzerodured3::video {
class message;
}

namespace Zurudezave::Optic {

// The parameters come first, as a public base: callers (the tester among them)
// write `enabled()` and `color()` on the tracker itself before each frame.
class ZURUDEZAVE_OPTIC_API object_tracking : public object_tracking_data {
public:
    using frame_422 = Kelvo::Bitmaps::bitmap_422<Kelvo::Bitmaps::pixel_ycbcr_u8>;
    using frame_bgra = Kelvo::Bitmaps::bitmap<Kelvo::Bitmaps::pixel_bgra_u8>;
    using frame_ycbcra = Kelvo::Bitmaps::bitmap<Kelvo::Bitmaps::pixel_ycbcra_u8>;
    using plane_y = Kelvo::Bitmaps::bitmap<Kelvo::Bitmaps::pixel_y_u8>;
    using plane_cbcr = Kelvo::Bitmaps::bitmap<Kelvo::Bitmaps::pixel_cbcr_u8>;
    using plane_cb = Kelvo::Bitmaps::bitmap<Kelvo::Bitmaps::pixel_cb_u8>;
    using plane_cr = Kelvo::Bitmaps::bitmap<Kelvo::Bitmaps::pixel_cr_u8>;

    // One grid cell and the blob accumulator: sum w*x, sum w*y, sum w (the
    // mass), 0, sum w*x^2, sum w*y^2, sum w*x*y, 0.
    struct alignas(16) moments_type {
        float v[8];
    };

    // Eigen-decomposition of a symmetric 2x2 matrix, larger eigenvalue first.
    struct ZURUDEZAVE_OPTIC_API eigenvectors {
        float lambda1 = 0.0f;
        float lambda2 = 0.0f;
        glm::vec2 e1{1.0f, 0.0f};
        glm::vec2 e2{0.0f, 1.0f};
        explicit eigenvectors(const glm::mat2& m);
    };

    explicit object_tracking(float spread = 8.0f);
    object_tracking(const object_tracking& other);
    object_tracking& operator=(const object_tracking& other);
    ~object_tracking();

    object_tracking_data& parameters() { return *this; }
    const object_tracking_data& parameters() const { return *this; }

    // aspect: width over height as displayed; 0 means xres / yres. With preview
    // bits set, the frame's pixels are written although it is passed as const.
    object_tracking_info operator()(const frame_422& frame, float aspect);
    void operator()(object_tracking_info& info, const frame_422& frame, float aspect);
    object_tracking_info operator()(const frame_bgra& frame, float aspect);
    void operator()(object_tracking_info& info, const frame_bgra& frame, float aspect);
    object_tracking_info operator()(const frame_ycbcra& frame, float aspect);
    void operator()(object_tracking_info& info, const frame_ycbcra& frame, float aspect);
    object_tracking_info operator()(const plane_y& luma, const plane_cbcr& chroma, float aspect);
    void operator()(object_tracking_info& info, const plane_y& luma, const plane_cbcr& chroma, float aspect);
    object_tracking_info operator()(const plane_y& luma, const plane_cb& cb, const plane_cr& cr, float aspect);
    void operator()(object_tracking_info& info, const plane_y& luma, const plane_cb& cb, const plane_cr& cr,
                    float aspect);
    // A frame of the messaging library: the whole frame, or of a woven frame
    // the field that second_field names, at the frame's aspect ratio. A
    // detected result of a second field (and of a frame of field 1 only) is
    // moved down by one frame line. Layouts without 8-bit planes give the
    // all-zero result. frame must not be null.
    void operator()(object_tracking_info& info, const Kelvo::Zuzuzerodured3::video::message* frame,
                    bool second_field);
    object_tracking_info operator()(const Kelvo::Zuzuzerodured3::video::message* frame, bool second_field) const;

    // Constant vectors and matrix of the readers and the set-up.
    static const glm::mat4 g_rgb_to_ycbcr;
    static const std::int16_t g_rgb_cbcr[2][8];
    static const float g_fp_8[4];
    static const float g_fp_16[4];
    static const std::uint16_t g_1[8];
    static const std::uint16_t g_128[8];
    static const std::uint16_t g_255[8];
    static const std::uint32_t g_0_0_0_255[4];
    static const std::uint16_t g_sum16_x[8];
    static const std::uint16_t g_sum16_xx[8];
    static const std::uint16_t g_sum16_y[8][8];
    static const std::uint16_t g_sum8_x[8];
    static const std::uint16_t g_sum8_xx[8];
    static const std::uint16_t g_sum8_y[8][8];
    static const std::uint16_t g_black_ycbcr[8];
    static const std::uint16_t g_black_ycbcra[8];
    static const std::uint8_t g_shuffle_ycbcra[16];

private:
    // The per-frame chain shared by every input; max_across and max_down are
    // the block counts the chroma planes can actually supply.
    template <typename Read, typename Outline>
    void track(object_tracking_info& info, int xres, int yres, int block_width, int block_height, int max_across,
               int max_down, float aspect, Read read, Outline outline);

    void setup(int xres, int yres, int blocks_across, int blocks_down);
    void generate_moments(const frame_422& frame);
    void generate_moments(const frame_bgra& frame);
    void generate_moments(const frame_ycbcra& frame);
    void generate_moments(const plane_y& luma, const plane_cbcr& chroma);
    void generate_moments(const plane_y& luma, const plane_cb& cb, const plane_cr& cr);
    void extract_object(moments_type& result);
    void extract_object_impl(moments_type* seed, moments_type& sum) const;
    void scale_object(moments_type& moments, int xres, int yres, float aspect) const;
    void fit_object(object_tracking_info& info, const moments_type& moments);
    void display_outlines(const frame_422& frame, object_tracking_info info, float aspect) const;
    void display_outlines(const frame_bgra& frame, object_tracking_info info, float aspect) const;
    void display_outlines(const frame_ycbcra& frame, object_tracking_info info, float aspect) const;
    void display_outlines(const plane_y& luma, const plane_cbcr& chroma, object_tracking_info info,
                          float aspect) const;
    void display_outlines(const plane_y& luma, const plane_cb& cb, const plane_cr& cr, object_tracking_info info,
                          float aspect) const;
    bool use_motion_tracking() const { return false; }

    int m_blocks_across = 0;
    int m_blocks_down = 0;
    // (blocks across + 2) x (blocks down + 2) cells; the empty outer ring bounds
    // the blob search.
    Kelvo::Bitmaps::bitmap<moments_type> m_grid;
    glm::vec2 m_previous_x_axis{1.0f, 0.0f};
    alignas(16) std::uint32_t m_key_reference[4] = {};
    alignas(16) std::uint16_t m_key_gain[8] = {};
    alignas(16) std::uint16_t m_key_offset[8] = {};
    float m_minimum_mass = 0.0f;
    float m_spread = 8.0f;
    float m_crop_left = 0.0f, m_crop_right = 0.0f, m_crop_top = 0.0f, m_crop_bottom = 0.0f;
    Kelvo::Bitmaps::bitmap<Kelvo::Bitmaps::pixel_y_u16> m_scratch_current;
    Kelvo::Bitmaps::bitmap<Kelvo::Bitmaps::pixel_y_u16> m_scratch_previous;
    // Pending runs of the blob gathering, kept here so that a frame whose
    // marker fills the grid needs no deep recursion and no allocation per frame.
    struct pending_run {
        int row, left, right, column, phase;
    };
    mutable std::vector<pending_run> m_pending;
};

}  // namespace Zurudezave::Optic
