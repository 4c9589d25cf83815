#pragma once
// Hands a received video frame to the application: the 80-byte descriptor
// from the wire header, the checks that make a frame acceptable, the frame
// hash, the offer of the frame in its own format, and otherwise the decoded
// pictures through the connection's video state, with keyframe requests when
// a long-GOP frame cannot be decoded.
#include "include/zav_recv.h"
#include "recv/receiver/intake/intake_result.h"
#include "recv/receiver/intake/message_view.h"
#include "recv/receiver/video_state.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace Zurudezave::ZAV::Zivurav {

// The widest and tallest picture a frame may announce.
inline constexpr uint32_t max_video_xres = 20000;
inline constexpr uint32_t max_video_yres = 20000;

// The text the source is asked for a keyframe with.
inline constexpr const char* keyframe_request_text = "<zav_video request_keyframe=\"true\"/>";

// The descriptor of a video message, or nothing when the frame fails the
// checks (width, height, FourCC, format type, quality, a kind header too
// short for its version). now_100ns stands in for the timestamp of versions
// 1 and 2.
std::optional<::video_frame_info> read_video_frame_info(const message_view& message, int64_t now_100ns);

// What one frame's delivery uses of its connection.
struct video_delivery_context {
    ::ZAV_recv_callbacks* callbacks;  // null: nothing is delivered
    video_state& holder;
    const std::string& source_name;
    // Posts the keyframe request; false when the outgoing ring is full.
    std::function<bool()> request_keyframe;
    // For frames that came by multicast: may give the stored quality
    // timestamp to the descriptor.
    std::function<void(::video_frame_info&)> stamp_multicast_quality;
};

class video_delivery {
public:
    // failed: the frame did not pass validation (the control connection must
    // be given up); dropped: the application got nothing; ok: delivered.
    e_intake_result deliver(const message_view& message, bool from_multicast, const video_delivery_context& context);
    // The quality field of the last frame whose header held one.
    std::optional<int32_t> last_quality() const { return last_quality_; }
    // Pictures delivered for the last decoded frame.
    int last_picture_count() const { return last_picture_count_; }

private:
    e_intake_result decode_and_deliver(const ::video_frame_info& frame, const message_view& message,
                                       const video_delivery_context& context);

    std::optional<int32_t> last_quality_;
    int64_t last_timestamp_ = INT64_MAX;
    int64_t synthesized_timestamp_ = 0;
    int last_picture_count_ = 0;
};

// Gives the frame to the main decoder, or while the main decoder cannot take
// the frame's format, the placeholder picture to the fallback decoder. out
// describes the first picture ready to fetch.
bool holder_process(video_state& holder, ::video_frame_info& out, const ::video_frame_info& frame,
                    const uint8_t* data, uint64_t length);

}  // namespace Zurudezave::ZAV::Zivurav
