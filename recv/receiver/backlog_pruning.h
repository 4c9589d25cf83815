#pragma once
// A client thread that fell behind on a long-GOP stream (H.264, HEVC) from a
// stream transport would decode a backlog it can never catch up with. Before
// a batch is handled, such a backlog of more than 15 frames loses every
// non-keyframe before its last keyframe, so that decoding resumes there.
#include "recv/receiver/transports/received_buffer.h"

#include <vector>
#include <functional>
#include <string>

namespace Zurudezave::ZAV::Zivurav {

struct backlog_summary {
    unsigned frames = 0;     // H.264 and HEVC transport frames in the batch
    unsigned keyframes = 0;  // the keyframes among them
    unsigned dropped = 0;
    bool long_gop() const { return frames > 0; }
};

// More long-GOP frames than this in one batch are pruned.
inline constexpr unsigned max_backlog_frames = 15;

// Looks at the transport video records of the batch (the control connection's
// are a byte stream and left alone): a scrambled one has its kind header
// descrambled here and is marked as accepting an unscrambled message, so that
// its FourCC and keyframe flag can be read. Removed records go to give_back.
backlog_summary prune_backlog(std::vector<received_buffer>& batch,
                              const std::function<void(received_buffer&)>& give_back,
                              const std::string& source_name);

}  // namespace Zurudezave::ZAV::Zivurav
