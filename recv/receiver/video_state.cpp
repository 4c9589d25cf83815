#include "recv/receiver/video_state.h"

#include "recv/receiver/placeholder_picture.h"

namespace Zurudezave::ZAV::Zivurav {

namespace {

constexpr std::uint32_t fourcc_of(const char (&c)[5])
{
    return std::uint32_t(std::uint8_t(c[0])) | std::uint32_t(std::uint8_t(c[1])) << 8 |
           std::uint32_t(std::uint8_t(c[2])) << 16 | std::uint32_t(std::uint8_t(c[3])) << 24;
}

// No format yet: an empty UYVY picture at the NTSC rate.
::video_frame_info no_format()
{
    ::video_frame_info info{};
    info.size = sizeof(::video_frame_info);
    info.fourcc = fourcc_of("UYVY");
    info.frame_rate_n = 30000;
    info.frame_rate_d = 1001;
    info.quality = 1;
    return info;
}

::video_frame_info placeholder_descriptor()
{
    ::video_frame_info info = no_format();
    // The data size is the coded picture's length, known once it is coded
    // (when a refused format first needs it).
    info.fourcc = fourcc_of("KVQ2");
    info.xres = placeholder_width;
    info.yres = placeholder_height;
    info.aspect_ratio = 16.0f / 9.0f;
    return info;
}

Codecs::preferred_gpu_list gpu_list_of(const decoder_preferences& preferences)
{
    Codecs::preferred_gpu_list list;
    list.reserve(preferences.gpus.size());
    for (const preferred_gpu& gpu : preferences.gpus)
        list.push_back({gpu.name, gpu.exact ? Codecs::preferred_gpu::e_equal : Codecs::preferred_gpu::e_substr});
    return list;
}

}  // namespace

video_state::video_state(const decoder_preferences& preferences)
    : decoder_flags(preferences.flags),
      gpu_generation(preferences.generation),
      preferred_gpus(gpu_list_of(preferences)),
      primary(decoder_flags, preferred_gpus),
      last_compressed(no_format()),
      placeholder(placeholder_descriptor()),
      last_delivered(no_format())
{
}

}  // namespace Zurudezave::ZAV::Zivurav
