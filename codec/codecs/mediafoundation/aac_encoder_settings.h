#pragma once
// The AAC encoder's settings as a sender gives them in a frame's metadata: a
// top-level `compress` element whose `FourCC` element holds "AAC" (any case)
// and whose `bit_rate` element holds the wanted bit rate.
#include <cstdint>
#include <optional>

namespace Zurudezave::ZAV::Codecs::details::audio_codec_impl {

struct aac_encoder_settings {
    std::uint32_t fourcc = 0;    // 255 when the FourCC names AAC, else 0
    std::uint32_t bit_rate = 0;  // 0 when absent or not a number
};

// Nothing when the text is null or empty, is not well-formed XML or holds no
// top-level `compress` element.
std::optional<aac_encoder_settings> read_aac_encoder_settings(const char* text);

}  // namespace Zurudezave::ZAV::Codecs::details::audio_codec_impl
