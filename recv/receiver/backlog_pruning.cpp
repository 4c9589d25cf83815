#include "recv/receiver/backlog_pruning.h"

#include "recv/receiver/intake/message_descramble.h"
#include "runtime/log/log.h"

#include <cstring>

namespace Zurudezave::ZAV::Zivurav {

namespace {

// Offset and bit of the keyframe flag in a long-GOP payload's own header.
constexpr std::size_t keyframe_flags_offset = 32;

struct long_gop_frame {
    bool is_long_gop = false;
    bool keyframe = false;
};

long_gop_frame look_at(received_buffer& record)
{
    if (record.source_type == e_source_type::control || record.source_type == e_source_type::none ||
        !record.data() || record.filled() == 0)
        return {};
    message_view message;
    if (!view_message({record.data(), record.filled()}, message) || message.kind() != e_message_kind::video)
        return {};
    if (message.header.scrambled()) {
        descramble_message(message, true);
        record.unscrambled_allowed = 1;
    }
    if (message.kind_header.size() < 4) return {};
    const char* fourcc = reinterpret_cast<const char*>(message.kind_header.data());
    if (std::memcmp(fourcc, "H264", 4) != 0 && std::memcmp(fourcc, "HEVC", 4) != 0) return {};
    const bool keyframe =
        message.payload.size() > keyframe_flags_offset && (message.payload[keyframe_flags_offset] & 1) != 0;
    return {true, keyframe};
}

}  // namespace

backlog_summary prune_backlog(std::vector<received_buffer>& batch,
                              const std::function<void(received_buffer&)>& give_back,
                              const std::string& source_name)
{
    // The first look counts without keeping anything, so that a batch which
    // needs no pruning, every batch of a healthy stream, costs no heap call.
    // look_at gives the same answer the second time: the descrambling it does
    // marks the message as done.
    backlog_summary summary;
    for (received_buffer& record : batch) {
        const long_gop_frame f = look_at(record);
        if (f.is_long_gop) ++summary.frames;
        if (f.is_long_gop && f.keyframe) ++summary.keyframes;
    }
    if (summary.frames <= max_backlog_frames) return summary;

    log_printf("ZAVR", "%s has %u queued frames and %u queued keyframes", source_name.c_str(), summary.frames,
               summary.keyframes);
    if (summary.keyframes == 0) return summary;
    unsigned keyframes_left = summary.keyframes;
    std::size_t kept = 0, i = 0;
    for (; i < batch.size(); ++i) {
        const long_gop_frame f = look_at(batch[i]);
        if (f.is_long_gop && f.keyframe) {
            if (--keyframes_left == 0) break;
        } else if (f.is_long_gop) {
            give_back(batch[i]);
            ++summary.dropped;
            continue;
        }
        batch[kept++] = batch[i];
    }
    for (; i < batch.size(); ++i) batch[kept++] = batch[i];
    batch.resize(kept);
    if (summary.dropped) log_printf("ZAVR", "%s dropped %u frames", source_name.c_str(), summary.dropped);
    return summary;
}

}  // namespace Zurudezave::ZAV::Zivurav
