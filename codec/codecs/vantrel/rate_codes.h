#pragma once
// The numbers the intra codec wrappers derive from a frame's rate, size and
// aspect: the MPEG-2 codes of the transcoder's sequence header, and the
// encoder's byte target per frame when its quality is automatic.
#include <cstdint>
#include <optional>

namespace Zurudezave::ZAV::Codecs::details::video_codec_impl::vantrel {

// MPEG-2 frame_rate_code (1 to 8) of the standard rate nearest to n / d.
int mpeg2_frame_rate_code(std::int32_t n, std::int32_t d);

// MPEG-2 aspect_ratio_information: 3 (16:9) for pictures wider than about
// 14:9, else 2 (4:3).
int mpeg2_aspect_code(float aspect_ratio);

// Bytes per coded frame for a picture of width x frame_height at n / d frames
// per second, from the table of bit rates by pixel rate; nothing when the
// rate rounds to less than one frame per second.
std::optional<std::int64_t> frame_byte_target(std::int32_t width, std::int64_t frame_height, std::int32_t n,
                                              std::int32_t d, bool alpha);

}  // namespace Zurudezave::ZAV::Codecs::details::video_codec_impl::vantrel
