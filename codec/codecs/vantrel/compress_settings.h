#pragma once
// The intra encoder's settings as a sender gives them in a frame's metadata:
// a top-level `compress` element holding `FourCC`, `zav` and `Q` elements,
// each with its value as text. Element names are exact, values ignore case.
#include <cstdint>
#include <optional>

namespace Zurudezave::ZAV::Codecs::details::video_codec_impl::vantrel {

constexpr std::uint32_t automatic_fourcc = 0xFFFFFFFFu;  // chosen per frame
constexpr std::uint32_t unresolved_fourcc = 0;           // a value naming no intra FourCC
constexpr std::int32_t automatic_quality = -1;

struct compress_settings {
    std::uint32_t fourcc = automatic_fourcc;  // a KVQ FourCC, automatic or unresolved
    bool v4 = false;                          // the v4 bitstream variant
    std::int32_t quality = automatic_quality; // 50 to 99, or automatic
};

// The settings of the text's `compress` element; nothing when the text is
// null, is not well-formed XML or holds no such element at the top level.
std::optional<compress_settings> read_compress_settings(const char* text);

}  // namespace Zurudezave::ZAV::Codecs::details::video_codec_impl::vantrel
