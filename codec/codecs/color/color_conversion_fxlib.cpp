/*
 * Turns a decoded YUV picture into the wanted output format by table lookup. Each source layout
 * has a constant route holding one kernel per output, and thin template adapters give kernels of
 * different signatures one common function type. A conversion places the destination planes, maps
 * the wanted FourCC to an output, picks the kernel from the route and runs it; a missing kernel
 * means refusal before anything is written. UYVA is the one output made in two steps, the UYVY
 * kernel first and then the alpha plane. Nothing is kept between calls.
 */
#include "codec/codecs/color/color_conversion.h"

#include "codec/codecs/color/destination_layout.h"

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

// The destination planes of a wanted picture, placed by its layout.
struct target {
    // Filled by position in convert, so the order of these members matters: stride, width and
    // height share a type, and a swap would still compile.
    std::uint8_t* data;
    std::int32_t stride;
    std::int32_t width;
    std::int32_t height;
    // Second plane: chroma of NV12 and P216, alpha of UYVA.
    std::uint8_t* second;
    // For UYVA this is half of `stride`: UYVY takes two bytes per pixel and alpha one, so a stride
    // of 3840 puts alpha rows 1920 bytes apart.
    std::int32_t second_stride;
};

// `uyva` has a value of its own although it shares the UYVY kernel, because convert must know
// afterwards whether to write the alpha plane.
enum class output { nv12, p216, rgba, bgra, uyvy, uyva, other };

// RGBX and BGRX fold into their alpha counterparts, so the same kernel runs and the fourth byte
// gets whatever that kernel writes. An unknown code becomes `other`, which convert refuses.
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

// Kernel adapters: each calls one fxlib kernel with the source planes and the
// destination planes in the argument order of its family.
using kernel = void (*)(const decoded_picture&, const target&);

// The kernel is a template argument, so each instance is an ordinary function that fits `kernel`
// and can sit in a constexpr table. A kernel whose parameters do not fit the call fails to
// compile, but swapped planes of the same type would not be noticed.
template <auto K>  // three planes -> one plane
void planar(const decoded_picture& s, const target& t)
{
    K(s.data[0], s.linesize[0], s.data[1], s.linesize[1], s.data[2], s.linesize[2], t.data, t.stride, t.width,
      t.height);
}

// Passes plane 3 as well, so the source must really have one; only the route for 4:2:2 with alpha
// uses this adapter.
template <auto K>  // three planes and alpha -> one plane
void planar_alpha(const decoded_picture& s, const target& t)
{
    K(s.data[0], s.linesize[0], s.data[1], s.linesize[1], s.data[2], s.linesize[2], s.data[3], s.linesize[3], t.data,
      t.stride, t.width, t.height);
}

template <auto K>  // three planes -> two planes, each with its stride
void planar_to_two(const decoded_picture& s, const target& t)
{
    K(s.data[0], s.linesize[0], s.data[1], s.linesize[1], s.data[2], s.linesize[2], t.data, t.stride, t.second,
      t.second_stride, t.width, t.height);
}

// The kernel gets only `t.stride` and applies it to both destination planes. `t.second_stride` is
// ignored, so this adapter suits only outputs whose two planes have equal strides.
template <auto K>  // three planes -> two planes sharing one stride
void planar_to_two_shared(const decoded_picture& s, const target& t)
{
    K(s.data[0], s.linesize[0], s.data[1], s.linesize[1], s.data[2], s.linesize[2], t.data, t.second, t.stride,
      t.width, t.height);
}

template <auto K>  // two planes -> one plane
void semi_planar(const decoded_picture& s, const target& t)
{
    K(s.data[0], s.linesize[0], s.data[1], s.linesize[1], t.data, t.stride, t.width, t.height);
}

template <auto K>  // two planes -> two planes, each with its stride
void semi_planar_to_two(const decoded_picture& s, const target& t)
{
    K(s.data[0], s.linesize[0], s.data[1], s.linesize[1], t.data, t.stride, t.second, t.second_stride, t.width, t.height);
}

// As with the planar variant, `t.second_stride` never reaches the kernel. Choosing between this
// and semi_planar_to_two depends on the kernel's parameter list.
template <auto K>  // two planes -> two planes sharing one stride
void semi_planar_to_two_shared(const decoded_picture& s, const target& t)
{
    K(s.data[0], s.linesize[0], s.data[1], s.linesize[1], t.data, t.second, t.stride, t.width, t.height);
}

// What one source layout produces: a kernel per output (null: refused), and
// where the alpha plane of UYVA comes from.
struct route {
    // The routes below are initialised by position and these five share one type, so an entry in
    // the wrong slot compiles and yields the wrong format. UYVA has no slot, since it reuses
    // `uyvy`.
    kernel nv12, p216, rgba, bgra, uyvy;
    bool alpha_from_plane3;
};

constexpr route i420_route{planar_to_two<fxlib::i420_to_nv12>, nullptr, planar<fxlib::i420_to_rgba_bt709>,
                           planar<fxlib::i420_to_bgra_bt709>, planar<fxlib::i420_to_uyvy>, false};
// Both two-plane outputs are null, so a 4:2:2 source asked for NV12 or P216 is refused.
constexpr route i422_route{nullptr, nullptr, planar<fxlib::i422_to_rgba_bt709>, planar<fxlib::i422_to_bgra_bt709>,
                           planar<fxlib::i422_to_uyvy>, false};
// The RGB kernels take the alpha plane themselves. The UYVY kernel is the one without alpha, and
// plane 3 is then copied separately, for UYVA only.
constexpr route i422_alpha_route{nullptr, nullptr, planar_alpha<fxlib::i422_alpha_to_rgba_bt709>,
                                 planar_alpha<fxlib::i422_alpha_to_bgra_bt709>, planar<fxlib::i422_to_uyvy>, true};
constexpr route nv12_route{semi_planar_to_two<fxlib::copy_nv12>, semi_planar_to_two<fxlib::nv12_to_p216>,
                           semi_planar<fxlib::nv12_to_rgba_bt709>, semi_planar<fxlib::nv12_to_bgra_bt709>,
                           semi_planar<fxlib::nv12_to_uyvy>, false};
// The NV12 kernel takes one shared stride while the P216 kernel takes two, hence the different
// adapters in one route. The bt2020 kernels are fixed by the source layout here; nothing in the
// wanted record selects another matrix.
constexpr route i010_route{planar_to_two_shared<fxlib::i010_to_nv12>, planar_to_two<fxlib::i010_to_p216>,
                           planar<fxlib::i010_to_rgba_bt2020>, planar<fxlib::i010_to_bgra_bt2020>,
                           planar<fxlib::i010_to_uyvy>, false};
constexpr route p016_route{semi_planar_to_two_shared<fxlib::p016_to_nv12>, semi_planar_to_two<fxlib::p016_to_p216>,
                           semi_planar<fxlib::p016_to_rgba_bt2020>, semi_planar<fxlib::p016_to_bgra_bt2020>,
                           semi_planar<fxlib::p016_to_uyvy>, false};

bool convert(const route& r, const decoded_picture& s, const video_frame_info& wanted, frame_buffer d)
{
    const destination_layout l = layout_of(wanted, d.stride());
    // The offset is added only to a non-null pointer, since arithmetic on a null one is undefined.
    // The size comes from the wanted record, not from the source, so the source planes must cover
    // at least that many pixels.
    const target t{d.data, d.stride(), wanted.xres, wanted.yres, d.data ? d.data + l.second_plane : nullptr,
                   l.second_stride};
    const output o = output_of(wanted.fourcc);
    kernel k = nullptr;
    switch (o) {
    case output::nv12: k = r.nv12; break;
    case output::p216: k = r.p216; break;
    case output::rgba: k = r.rgba; break;
    case output::bgra: k = r.bgra; break;
    case output::uyvy:
    case output::uyva: k = r.uyvy; break;
    case output::other: break;
    }
    // Covers both an unknown FourCC and an output this route lacks. It must stay ahead of the
    // kernel call and the alpha step so that a refusal leaves the destination untouched.
    if (!k) return false;
    k(s, t);
    // Sources without alpha get 255, fully opaque, in each alpha byte.
    if (o == output::uyva) {
        // The alpha plane follows the UYVY plane at half its stride.
        if (r.alpha_from_plane3)
            fxlib::copy_plane_u8(s.data[3], s.linesize[3], t.second, t.second_stride, t.width, t.height);
        else fxlib::fill_plane_u8(t.second, t.second_stride, t.width, t.height, 255);
    }
    // The adapters return nothing, so true means that a kernel was found and run, not that it
    // reported success.
    return true;
}

// Each override only names its route. The caller must pick the method that matches the source's
// real layout, because the picture holds pointers and strides but no format to check against.
class color_conversion_fxlib final : public color_conversion {
public:
    bool from_i420(const decoded_picture& s, const video_frame_info& w, frame_buffer d) const override
    {
        return convert(i420_route, s, w, d);
    }
    bool from_i422(const decoded_picture& s, const video_frame_info& w, frame_buffer d) const override
    {
        return convert(i422_route, s, w, d);
    }
    bool from_i422_alpha(const decoded_picture& s, const video_frame_info& w, frame_buffer d) const override
    {
        return convert(i422_alpha_route, s, w, d);
    }
    bool from_nv12(const decoded_picture& s, const video_frame_info& w, frame_buffer d) const override
    {
        return convert(nv12_route, s, w, d);
    }
    bool from_i010(const decoded_picture& s, const video_frame_info& w, frame_buffer d) const override
    {
        return convert(i010_route, s, w, d);
    }
    bool from_p016(const decoded_picture& s, const video_frame_info& w, frame_buffer d) const override
    {
        return convert(p016_route, s, w, d);
    }
};

}  // namespace

}  // namespace Zurudezave::ZAV::Codecs::details::color_conversion_impl

namespace Zurudezave::ZAV::Codecs::details {

// Every call creates a new object. It has no data members and its operations are const, so one
// instance can serve several holders.
std::shared_ptr<color_conversion> make_color_conversion()
{
    return std::make_shared<color_conversion_impl::color_conversion_fxlib>();
}

}  // namespace Zurudezave::ZAV::Codecs::details
