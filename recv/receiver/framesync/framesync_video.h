#pragma once
// The video half of the frame synchroniser. Completed frames wait until the
// pacing clock reaches their presentation time, then become ready; a pull
// makes the oldest ready frame current and returns it. Frames are paced at
// 0.992 of their period, so that a receiver slightly slower than its source
// does not build up latency.
#include "include/zav_recv.h"
#include "recv/receiver/framesync/counter_source.h"
#include "recv/receiver/framesync/video_frame_desc.h"
#include "runtime/memory/block_pool.h"
#include "runtime/time/frame_clock.h"

#include <deque>
#include <mutex>
#include <vector>

namespace Zurudezave::ZAV::Zivurav::framesync {

class framesync_video {
public:
    framesync_video(ZAV_recv_callbacks* application, counter_source counter);
    ~framesync_video();
    framesync_video(const framesync_video&) = delete;
    framesync_video& operator=(const framesync_video&) = delete;

    // Callback slots 0 and 3.
    uintptr_t request(const video_frame_info* info, int* fourcc, int* stride, void** buffer);
    void done(uintptr_t token, bool failed, const video_frame_info* info);

    // The frame to show for a field type (0 to 3), or 0 with a zeroed out.
    uintptr_t pull(video_frame_info* out, int field_type);
    void free(uintptr_t token);

    // The pacing clock's counter ticks per clock second.
    std::int64_t step_base() const { return clock_.period; }

private:
    void release_all();

    ZAV_recv_callbacks* application_;
    counter_source counter_;
    std::mutex lock_;
    Plugins::Lib::memory::block_pool record_pool_;
    std::deque<video_frame_ref> waiting_;
    std::deque<video_frame_ref> ready_;
    std::vector<video_frame_ref> outstanding_;
    video_frame_ref current_;
    frame_clock clock_;
};

}  // namespace Zurudezave::ZAV::Zivurav::framesync
