#include "codec/codecs/color/color_conversion.h"

#include "codec/fxlib/i010/i010_kernels.h"
#include "codec/fxlib/nv12/nv12_to_rgb.h"
#include "codec/fxlib/nv12/nv12_to_packed.h"
#include "codec/fxlib/p016/p016_kernels.h"
#include "codec/fxlib/planes/plane_copy.h"
#include "codec/fxlib/planes/plane_fill.h"
#include "codec/fxlib/planes/plane_widen.h"
#include "codec/fxlib/unpack/i420_to_nv12.h"
#include "codec/fxlib/yuv_to_packed/yuv_to_packed.h"
#include "codec/fxlib/yuv_to_rgb/i420_to_rgb.h"
#include "codec/fxlib/yuv_to_rgb/i422_to_rgb.h"
#include "codec/fxlib/yuv_to_rgb/i422a_to_rgb.h"

namespace Zurudezave::ZAV::Codecs::details::color_conversion_impl {

namespace {

// The destination planes of a wanted picture.
struct target {
    std::uint8_t* data;
    std::int32_t stride;
    std::int32_t width;
    std::int32_t height;
    // Second plane: chroma of NV12 and P216, alpha of UYVA.
    std::uint8_t* second() const { return data + std::int64_t(height) * stride; }
};

target target_of(const video_frame_info& wanted, frame_buffer destination)
{
    return {destination.data, destination.stride(), wanted.xres, wanted.yres};
}

enum class output { nv12, p216, rgba, bgra, uyvy, uyva, other };

output output_of(std::uint32_t code)
{
    switch (code) {
    case fourcc("NV12"): return output::nv12;
    case fourcc("P216"): return output::p216;
    case fourcc("RGBA"):
    case fourcc("RGBX"): return output::rgba;
    case fourcc("BGRA"):
    case fourcc("BGRX"): return output::bgra;
    case fourcc("UYVY"): return output::uyvy;
    case fourcc("UYVA"): return output::uyva;
    default: return output::other;
    }
}

void opaque_alpha(const target& t) { fxlib::fill_plane_u8(t.second(), t.stride / 2, t.width, t.height, 255); }

class color_conversion_fxlib final : public color_conversion {
public:
    bool from_i420(const decoded_picture& s, const video_frame_info& wanted, frame_buffer d) const override
    {
        const target t = target_of(wanted, d);
        const auto* y = s.data[0];
        const auto* cb = s.data[1];
        const auto* cr = s.data[2];
        const auto ys = s.linesize[0], cbs = s.linesize[1], crs = s.linesize[2];
        switch (output_of(wanted.fourcc)) {
        case output::nv12:
            fxlib::i420_to_nv12(y, ys, cb, cbs, cr, crs, t.data, t.stride, t.second(), t.stride, t.width, t.height);
            return true;
        case output::rgba:
            fxlib::i420_to_rgba_bt709(y, ys, cb, cbs, cr, crs, t.data, t.stride, t.width, t.height);
            return true;
        case output::bgra:
            fxlib::i420_to_bgra_bt709(y, ys, cb, cbs, cr, crs, t.data, t.stride, t.width, t.height);
            return true;
        case output::uyvy:
        case output::uyva:
            fxlib::i420_to_uyvy(y, ys, cb, cbs, cr, crs, t.data, t.stride, t.width, t.height);
            if (output_of(wanted.fourcc) == output::uyva) opaque_alpha(t);
            return true;
        default: return false;
        }
    }

    bool from_i422(const decoded_picture& s, const video_frame_info& wanted, frame_buffer d) const override
    {
        const target t = target_of(wanted, d);
        const auto* y = s.data[0];
        const auto* cb = s.data[1];
        const auto* cr = s.data[2];
        const auto ys = s.linesize[0], cbs = s.linesize[1], crs = s.linesize[2];
        switch (output_of(wanted.fourcc)) {
        case output::rgba:
            fxlib::i422_to_rgba_bt709(y, ys, cb, cbs, cr, crs, t.data, t.stride, t.width, t.height);
            return true;
        case output::bgra:
            fxlib::i422_to_bgra_bt709(y, ys, cb, cbs, cr, crs, t.data, t.stride, t.width, t.height);
            return true;
        case output::uyvy:
        case output::uyva:
            fxlib::i422_to_uyvy(y, ys, cb, cbs, cr, crs, t.data, t.stride, t.width, t.height);
            if (output_of(wanted.fourcc) == output::uyva) opaque_alpha(t);
            return true;
        default: return false;
        }
    }

    bool from_i422_alpha(const decoded_picture& s, const video_frame_info& wanted, frame_buffer d) const override
    {
        const target t = target_of(wanted, d);
        const auto* y = s.data[0];
        const auto* cb = s.data[1];
        const auto* cr = s.data[2];
        const auto* a = s.data[3];
        const auto ys = s.linesize[0], cbs = s.linesize[1], crs = s.linesize[2], as = s.linesize[3];
        switch (output_of(wanted.fourcc)) {
        case output::rgba:
            fxlib::i422_alpha_to_rgba_bt709(y, ys, cb, cbs, cr, crs, a, as, t.data, t.stride, t.width, t.height);
            return true;
        case output::bgra:
            fxlib::i422_alpha_to_bgra_bt709(y, ys, cb, cbs, cr, crs, a, as, t.data, t.stride, t.width, t.height);
            return true;
        case output::uyvy:
            fxlib::i422_to_uyvy(y, ys, cb, cbs, cr, crs, t.data, t.stride, t.width, t.height);
            return true;
        case output::uyva:
            fxlib::i422_to_uyvy(y, ys, cb, cbs, cr, crs, t.data, t.stride, t.width, t.height);
            fxlib::copy_plane_u8(a, as, t.second(), t.stride / 2, t.width, t.height);
            return true;
        default: return false;
        }
    }

    bool from_nv12(const decoded_picture& s, const video_frame_info& wanted, frame_buffer d) const override
    {
        const target t = target_of(wanted, d);
        const auto* y = s.data[0];
        const auto* c = s.data[1];
        const auto ys = s.linesize[0], cs = s.linesize[1];
        switch (output_of(wanted.fourcc)) {
        case output::nv12:
            fxlib::copy_nv12(y, ys, c, cs, t.data, t.stride, t.second(), t.stride, t.width, t.height);
            return true;
        case output::p216:
            fxlib::nv12_to_p216(y, ys, c, cs, t.data, t.stride, t.second(), t.stride, t.width, t.height);
            return true;
        case output::rgba: fxlib::nv12_to_rgba_bt709(y, ys, c, cs, t.data, t.stride, t.width, t.height); return true;
        case output::bgra: fxlib::nv12_to_bgra_bt709(y, ys, c, cs, t.data, t.stride, t.width, t.height); return true;
        case output::uyvy:
        case output::uyva:
            fxlib::nv12_to_uyvy(y, ys, c, cs, t.data, t.stride, t.width, t.height);
            if (output_of(wanted.fourcc) == output::uyva) opaque_alpha(t);
            return true;
        default: return false;
        }
    }

    bool from_i010(const decoded_picture& s, const video_frame_info& wanted, frame_buffer d) const override
    {
        const target t = target_of(wanted, d);
        const auto* y = s.data[0];
        const auto* cb = s.data[1];
        const auto* cr = s.data[2];
        const auto ys = s.linesize[0], cbs = s.linesize[1], crs = s.linesize[2];
        switch (output_of(wanted.fourcc)) {
        case output::nv12:
            fxlib::i010_to_nv12(y, ys, cb, cbs, cr, crs, t.data, t.second(), t.stride, t.width, t.height);
            return true;
        case output::p216:
            fxlib::i010_to_p216(y, ys, cb, cbs, cr, crs, t.data, t.stride, t.second(), t.stride, t.width, t.height);
            return true;
        case output::rgba:
            fxlib::i010_to_rgba_bt2020(y, ys, cb, cbs, cr, crs, t.data, t.stride, t.width, t.height);
            return true;
        case output::bgra:
            fxlib::i010_to_bgra_bt2020(y, ys, cb, cbs, cr, crs, t.data, t.stride, t.width, t.height);
            return true;
        case output::uyvy:
        case output::uyva:
            fxlib::i010_to_uyvy(y, ys, cb, cbs, cr, crs, t.data, t.stride, t.width, t.height);
            if (output_of(wanted.fourcc) == output::uyva) opaque_alpha(t);
            return true;
        default: return false;
        }
    }

    bool from_p016(const decoded_picture& s, const video_frame_info& wanted, frame_buffer d) const override
    {
        const target t = target_of(wanted, d);
        const auto* y = s.data[0];
        const auto* c = s.data[1];
        const auto ys = s.linesize[0], cs = s.linesize[1];
        switch (output_of(wanted.fourcc)) {
        case output::nv12: fxlib::p016_to_nv12(y, ys, c, cs, t.data, t.second(), t.stride, t.width, t.height); return true;
        case output::p216:
            fxlib::p016_to_p216(y, ys, c, cs, t.data, t.stride, t.second(), t.stride, t.width, t.height);
            return true;
        case output::rgba: fxlib::p016_to_rgba_bt2020(y, ys, c, cs, t.data, t.stride, t.width, t.height); return true;
        case output::bgra: fxlib::p016_to_bgra_bt2020(y, ys, c, cs, t.data, t.stride, t.width, t.height); return true;
        case output::uyvy:
        case output::uyva:
            fxlib::p016_to_uyvy(y, ys, c, cs, t.data, t.stride, t.width, t.height);
            if (output_of(wanted.fourcc) == output::uyva) opaque_alpha(t);
            return true;
        default: return false;
        }
    }
};

}  // namespace

}  // namespace Zurudezave::ZAV::Codecs::details::color_conversion_impl

namespace Zurudezave::ZAV::Codecs::details {

std::shared_ptr<color_conversion> make_color_conversion()
{
    return std::make_shared<color_conversion_impl::color_conversion_fxlib>();
}

}  // namespace Zurudezave::ZAV::Codecs::details
