#pragma once
// The tracker on the picture of a video message: the whole frame or one field
// of a woven frame through the shared view table, with the centre of a
// detected second-field result moved down by one frame line so that both
// fields report positions on the same frame grid.
#include "vision/message_views.h"
#include "vision/object_tracking.h"

namespace Zurudezave::Optic::detail {

template <class Message>
void track_message(object_tracking& tracker, object_tracking_info& info, const Message& m, bool second_field)
{
    auto clear = [&] {
        info.m_object_detected = e_object_detected_disabled;
        info.m_centre = info.m_x_axis = info.m_y_axis = glm::vec2(0.0f);
    };
    if (!tracker.enabled()) {
        clear();
        return;
    }
    const auto field = static_cast<std::uint32_t>(m.field_type());
    const message_lines l = picture_lines(field, m.yres(), second_field);
    // A frame carrying only the second field lies one frame line lower.
    const bool shift = field == field_second_only ? true : second_field;
    const float aspect = m.aspect_ratio();
    const bool known =
        visit_message_views(m, l, [&](const auto&... views) { tracker(info, views..., aspect); });
    if (!known) clear();
    // Results that found nothing keep their zero vectors.
    if (shift && info.m_object_detected == e_object_detected_yes) info.m_centre.y += 1.0f / static_cast<float>(l.lines);
}

}  // namespace Zurudezave::Optic::detail
