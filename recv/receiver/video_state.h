#pragma once
// What a connection's client thread keeps about the video it decodes: the
// decoder preferences it was built with, the primary decoder, the descriptors
// of the last compressed and the last delivered frame, the placeholder
// picture's descriptor and the fallback decoder that decodes it when the
// primary one cannot take a new format. Built when the client thread starts
// and again whenever the connection's decoder preferences change.
#include "codec/codecs/video/decoder_video.h"
#include "include/zav_recv.h"
#include "recv/receiver/outgoing/outgoing_target.h"

#include <cstdint>
#include <memory>

namespace Zurudezave::ZAV::Zivurav {

struct video_state {
    explicit video_state(const decoder_preferences& preferences);
    video_state(const video_state&) = delete;
    video_state& operator=(const video_state&) = delete;

    // Whether the state was built from these preferences.
    bool built_from(const decoder_preferences& preferences) const
    {
        return decoder_flags == preferences.flags && gpu_generation == preferences.generation;
    }

    std::uint64_t decoder_flags;
    std::int32_t gpu_generation;  // the preferences' generation of the GPU list
    Codecs::preferred_gpu_list preferred_gpus;
    Codecs::decoder::video primary;
    ::video_frame_info last_compressed;
    // The built-in placeholder: a 1920 x 1080 intra-coded (KVQ2) picture.
    ::video_frame_info placeholder;
    std::shared_ptr<Codecs::decoder::video> fallback;
    ::video_frame_info last_delivered;
    std::uint16_t last_sequence = 0;
    std::uint32_t last_width = 0;
    std::uint32_t last_height = 0;
    std::uint32_t last_fourcc = 0;
    std::uint8_t format_changed = 0;
};

}  // namespace Zurudezave::ZAV::Zivurav
