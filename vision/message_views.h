#pragma once
// The picture of a video message as non-owning bitmap views, one table entry
// per data format, shared by every tool that reads such frames. The caller
// chooses the lines (a whole frame or one field of a woven frame); the views
// start at the first chosen line of each plane and step over the other field's
// lines through their stride. No pixel is copied.
#include <cstdint>
#include <type_traits>

#include "kelvo/bitmaps/bitmap.h"
#include "kelvo/bitmaps/bitmap_422.h"
#include "kelvo/bitmaps/pixel_types.h"

namespace Zurudezave::Optic::detail {

// Field types and data formats of the message header that the views know.
enum : std::uint32_t {
    field_progressive = 0,
    field_first_only = 1,
    field_second_only = 2,
    field_woven = 3,
};
enum : std::uint32_t {
    format_422 = 0,
    format_422_alpha = 1,
    format_420_planar = 2,
    format_ycbcra = 3,
    format_bgra = 4,
    format_420_semi_planar = 5,
};

struct message_lines {
    int lines = 0;  // picture lines analysed
    int first = 0;  // first frame line of the picture
    int step = 1;   // frame lines from one picture line to the next
};

// One field of a woven frame, or the whole frame for every other field type.
inline message_lines picture_lines(std::uint32_t field_type, int yres, bool second_field)
{
    if (field_type == field_woven) return {yres / 2, second_field ? 1 : 0, 2};
    return {yres, 0, 1};
}

// A view of `lines` rows of a plane from row `first`, `step` plane rows apart.
// A plane that gives no stride has rows of `default_stride` bytes, so a field
// of it still steps over the other field's rows.
template <class View, class Plane>
View plane_view(const Plane& plane, int xres, const message_lines& l, int rows, int first_row,
                std::int64_t default_stride)
{
    const std::int64_t stride = plane.m_stride_in_bytes != 0 ? plane.m_stride_in_bytes : default_stride;
    const auto* base = reinterpret_cast<const unsigned char*>(plane());
    View view;
    using pixel = std::remove_cv_t<std::remove_pointer_t<decltype(view())>>;
    view.reference_in_bytes(reinterpret_cast<const pixel*>(base + first_row * stride), xres, rows,
                            static_cast<std::int32_t>(stride * l.step));
    return view;
}

// Calls visit with the views of the message's picture and returns true, or
// returns false without calling it for a format that has no view (compressed
// and 16-bit layouts). Divisions truncate, as the frame sizes do.
template <class Message, class Visit>
bool visit_message_views(const Message& m, const message_lines& l, Visit&& visit)
{
    using namespace Kelvo::Bitmaps;
    const int xres = m.xres();
    const auto format = static_cast<std::uint32_t>(m.data_format());
    switch (format) {
        case format_422:
        case format_422_alpha:  // the alpha plane is not read
            visit(plane_view<bitmap_422<pixel_ycbcr_u8>>(m.ycbcr(), xres, l, l.lines, l.first,
                                                         std::int64_t(xres + 1) / 2 * 4));
            return true;
        case format_420_planar:
            visit(plane_view<bitmap<pixel_y_u8>>(m.y(), xres, l, l.lines, l.first, xres),
                  plane_view<bitmap<pixel_cb_u8>>(m.cb(), xres / 2, l, l.lines / 2, l.first, xres / 2),
                  plane_view<bitmap<pixel_cr_u8>>(m.cr(), xres / 2, l, l.lines / 2, l.first, xres / 2));
            return true;
        case format_ycbcra:
            visit(plane_view<bitmap<pixel_ycbcra_u8>>(m.ycbcra(), xres, l, l.lines, l.first, std::int64_t(xres) * 4));
            return true;
        case format_bgra:
            visit(plane_view<bitmap<pixel_bgra_u8>>(m.bgra(), xres, l, l.lines, l.first, std::int64_t(xres) * 4));
            return true;
        case format_420_semi_planar:
            visit(plane_view<bitmap<pixel_y_u8>>(m.y(), xres, l, l.lines, l.first, xres),
                  plane_view<bitmap<pixel_cbcr_u8>>(m.cbcr(), xres / 2, l, l.lines / 2, l.first,
                                                    std::int64_t(xres / 2) * 2));
            return true;
        default:
            return false;
    }
}

}  // namespace Zurudezave::Optic::detail
