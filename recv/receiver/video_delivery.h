#pragma once
// Hands a received video frame to the application: the 80-byte descriptor
// from the wire header, the checks that make a frame acceptable, and the
// request / copy / done pair for the frame in its own format.
#include "include/zav_recv.h"
#include "recv/receiver/intake/intake_result.h"
#include "recv/receiver/intake/message_view.h"

#include <cstdint>
#include <optional>

namespace Zurudezave::ZAV::Zivurav {

// The widest picture a frame may announce.
inline constexpr uint32_t max_video_xres = 20000;

// The descriptor of a video message, or nothing when the frame fails the
// checks (width, format type, quality, a kind header too short for its
// version). now_100ns stands in for the timestamp of versions 1 and 2.
std::optional<video_frame_info> read_video_frame_info(const message_view& message, int64_t now_100ns);

class video_delivery {
public:
    // failed: the frame did not pass validation (the control connection must
    // be given up); dropped: the application took nothing; ok: delivered.
    e_intake_result deliver(const message_view& message, ::ZAV_recv_callbacks* callbacks);
    // The quality of the last frame that passed the checks, -1 before one.
    int32_t last_quality() const { return last_quality_; }

private:
    int32_t last_quality_ = -1;
    int64_t last_timestamp_ = INT64_MAX;
    int64_t synthesized_timestamp_ = 0;
};

}  // namespace Zurudezave::ZAV::Zivurav
