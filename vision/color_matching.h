#pragma once
// A proc-amp (brightness, contrast, saturation, Cb and Cr offsets) fitted so
// that one packed 4:2:2 frame matches another's luma and chroma statistics.
#include "kelvo/bitmaps/bitmap_422.h"
#include "vision/export.h"

namespace Zurudezave::Optic {

class ZURUDEZAVE_OPTIC_API color_matching {
public:
    using frame_type = Kelvo::Bitmaps::bitmap_422<Kelvo::Bitmaps::pixel_ycbcr_u8>;

    // Means and population variances of Y', Cb and Cr on a 0..1 scale.
    struct ZURUDEZAVE_OPTIC_API image_statistics {
        float mean_y = 0, mean_cb = 0, mean_cr = 0;
        float var_y = 0, var_cb = 0, var_cr = 0;
        explicit image_statistics(const frame_type& frame);
        image_statistics(const image_statistics&) = default;
        image_statistics(image_statistics&&) = default;
        image_statistics& operator=(const image_statistics&) = default;
        image_statistics& operator=(image_statistics&& other) noexcept;  // exchanges
    };

    // Fits the proc-amp that makes frame resemble reference; the flag has no
    // effect. Empty frames give the identity.
    color_matching(const frame_type& frame, const frame_type& reference, bool = false);
    color_matching(const color_matching&) = default;
    color_matching& operator=(const color_matching&) = default;

    float brightness() const { return m_brightness; }
    float contrast() const { return m_contrast; }
    float saturation() const { return m_saturation; }
    float u_offset() const { return m_u_offset; }
    float v_offset() const { return m_v_offset; }

protected:
    // values: brightness, contrast, saturation, u and v offset. Converts every
    // pair of the source, the last one of an odd width whole.
    static void apply_procamp(const float* values, const frame_type& source, frame_type& destination);

private:
    float m_brightness = 0.0f;
    float m_contrast = 1.0f;
    float m_saturation = 1.0f;
    float m_u_offset = 0.0f;
    float m_v_offset = 0.0f;
};

}  // namespace Zurudezave::Optic
