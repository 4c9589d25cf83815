#pragma once
// A video frame the synchroniser holds: the application's token and buffer
// descriptor, shared by the queues and by every pull that shows it. When the
// last reference goes, the application is told to release its buffer.
#include "include/zav_recv.h"

#include <cstdint>
#include <memory>

namespace Zurudezave::ZAV::Zivurav::framesync {

struct video_frame_desc {
    uintptr_t token = 0;
    video_frame_info info{};             // as the request saw it; metadata points at kept_metadata
    std::int64_t presentation_time = 0;  // counter ticks; 0 until completed
    ZAV_recv_callbacks* callbacks = nullptr;
    std::unique_ptr<char[]> kept_metadata;

    video_frame_desc(uintptr_t token, const video_frame_info& info, ZAV_recv_callbacks* callbacks);
    ~video_frame_desc();
    video_frame_desc(const video_frame_desc&) = delete;
    video_frame_desc& operator=(const video_frame_desc&) = delete;
};

using video_frame_ref = std::shared_ptr<video_frame_desc>;

}  // namespace Zurudezave::ZAV::Zivurav::framesync
