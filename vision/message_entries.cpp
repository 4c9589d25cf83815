// The tracker's and the hot-spot test's entries for frames of the messaging
// library, over the shared view table.
#include "kelvo/ipc/video_message.h"
#include "vision/hot_spots_message.h"
#include "vision/tracker_message.h"

namespace Zurudezave::Optic {

void object_tracking::operator()(object_tracking_info& info, const Kelvo::Zuzuzerodured3::video::message* frame,
                                 bool second_field)
{
    detail::track_message(*this, info, *frame, second_field);
}

object_tracking_info object_tracking::operator()(const Kelvo::Zuzuzerodured3::video::message* frame,
                                                 bool second_field) const
{
    object_tracking_info info;
    info.m_object_detected = e_object_detected_disabled;
    // The tracker's orientation memory and scratch grid advance as for any
    // frame, as the by-value bitmap forms do.
    detail::track_message(const_cast<object_tracking&>(*this), info, *frame, second_field);
    return info;
}

void hot_spots::operator()(hot_spots_info& info, const Kelvo::Zuzuzerodured3::video::message* frame, bool second_field)
{
    detail::hot_spots_message(*this, info, *frame, second_field);
}

hot_spots_info hot_spots::operator()(const Kelvo::Zuzuzerodured3::video::message* frame, bool second_field) const
{
    hot_spots_info info;
    detail::hot_spots_message(const_cast<hot_spots&>(*this), info, *frame, second_field);
    return info;
}

}  // namespace Zurudezave::Optic
