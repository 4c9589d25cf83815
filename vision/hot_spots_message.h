#pragma once
// The hot-spot test on the picture of a video message, through the view table
// the tracker uses. Only a woven frame is split into fields; a layout without
// views (compressed and 16-bit formats) tests no spot.
#include "vision/hot_spots.h"
#include "vision/message_views.h"

namespace Zurudezave::Optic::detail {

template <class Message>
void hot_spots_message(hot_spots& spots, hot_spots_info& info, const Message& m, bool second_field)
{
    const message_lines l = picture_lines(static_cast<std::uint32_t>(m.field_type()), m.yres(), second_field);
    const float aspect = m.aspect_ratio();
    if (!visit_message_views(m, l, [&](const auto&... views) { spots(info, views..., aspect); })) info = hot_spots_info();
}

}  // namespace Zurudezave::Optic::detail
