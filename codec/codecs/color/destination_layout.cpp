/*
 * Derives a picture's plane offsets and byte span from its FourCC, size and stride, and checks
 * that span against a buffer's capacity.
 */
#include "codec/codecs/color/destination_layout.h"

namespace Zurudezave::ZAV::Codecs::details {

namespace {

struct shape {
    int first_row_bytes_per_pixel;  // bytes per pixel of the first plane's row; 0: not produced
    enum second_kind { none, half_rows, full_rows, alpha_half_stride } second;
};

shape shape_of(std::uint32_t code)
{
    switch (code) {
    case fourcc("NV12"): return {1, shape::half_rows};
    case fourcc("P216"): return {2, shape::full_rows};
    case fourcc("UYVY"): return {2, shape::none};
    case fourcc("UYVA"): return {2, shape::alpha_half_stride};
    case fourcc("BGRA"):
    case fourcc("BGRX"):
    case fourcc("RGBA"):
    case fourcc("RGBX"): return {4, shape::none};
    default: return {0, shape::none};
    }
}

}  // namespace

destination_layout layout_of(const video_frame_info& wanted, std::int32_t stride)
{
    destination_layout l;
    const shape s = shape_of(wanted.fourcc);
    // An unlisted FourCC keeps the zeroed layout, and destination_fits refuses it because its span
    // is 0.
    if (s.first_row_bytes_per_pixel == 0) return l;
    // Widened so that the products below are computed in 64 bits; 65536 rows at a stride of 65536
    // would not fit in 32.
    const std::int64_t w = wanted.xres, h = wanted.yres, stride64 = stride;
    l.second_plane = h * stride64;
    l.second_stride = s.second == shape::alpha_half_stride ? stride / 2 : stride;

    if (w <= 0 || h <= 0 || stride64 < w * s.first_row_bytes_per_pixel) return l;
    std::int64_t second_bytes = 0;
    switch (s.second) {
    case shape::none: break;
    case shape::half_rows: second_bytes = (h / 2) * stride64; break;
    case shape::full_rows: second_bytes = h * stride64; break;
    case shape::alpha_half_stride: second_bytes = h * (stride64 / 2); break;
    }
    // NV12 at 1920 x 1080 with a stride of 1920 gives 2073600 luma bytes plus 540 x 1920 = 1036800
    // chroma bytes, 3110400 in all.
    l.bytes = h * stride64 + second_bytes;
    return l;
}

bool destination_fits(const video_frame_info& wanted, frame_buffer destination, std::int64_t capacity)
{
    const destination_layout l = layout_of(wanted, destination.stride());
    return destination.data && l.bytes > 0 && l.bytes <= capacity;
}

}  // namespace Zurudezave::ZAV::Codecs::details
