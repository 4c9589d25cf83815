#pragma once
// The exported frame records and the codec front end's records have the same
// fixed layouts; these copy one into the other where the two meet.
#include "codec/codecs/interface/frame_info.h"
#include "include/zav_recv.h"

#include <cstring>
#include <type_traits>

namespace Zurudezave::ZAV::Zivurav {

template <class To, class From>
To same_layout_copy(const From& from)
{
    static_assert(sizeof(To) == sizeof(From) && std::is_trivially_copyable_v<To> &&
                  std::is_trivially_copyable_v<From>);
    To to;
    std::memcpy(static_cast<void*>(&to), &from, sizeof to);
    return to;
}

inline ::Zurudezave::ZAV::video_frame_info to_codec(const ::video_frame_info& v)
{
    return same_layout_copy<::Zurudezave::ZAV::video_frame_info>(v);
}
inline ::video_frame_info to_exported(const ::Zurudezave::ZAV::video_frame_info& v)
{
    return same_layout_copy<::video_frame_info>(v);
}
// The counts of an audio record are signed in the exported form; callers
// hand over only records whose counts passed the checks (none negative).
inline ::Zurudezave::ZAV::audio_frame_info to_codec(const ::audio_frame_info& a)
{
    return same_layout_copy<::Zurudezave::ZAV::audio_frame_info>(a);
}
inline ::audio_frame_info to_exported(const ::Zurudezave::ZAV::audio_frame_info& a)
{
    return same_layout_copy<::audio_frame_info>(a);
}

}  // namespace Zurudezave::ZAV::Zivurav
