#include "codec/codecs/mediafoundation/aac_encoder_settings.h"

#include "codec/codecs/interface/compress_element.h"
#include "codec/codecs/interface/frame_info.h"

#include <cctype>
#include <climits>
#include <cstdlib>
#include <string>
#include <string_view>

namespace Zurudezave::ZAV::Codecs::details::audio_codec_impl {

namespace {

// The leading number as a C library integer read gives it, held to the
// 32-bit range instead of overflowing.
std::uint32_t number_of(std::string_view view)
{
    const std::string text(view);  // the C library reads up to a NUL
    const long long value = std::strtoll(text.c_str(), nullptr, 10);
    if (value <= 0) return value < INT_MIN ? static_cast<std::uint32_t>(INT_MIN) : static_cast<std::uint32_t>(value);
    return static_cast<std::uint32_t>(value > INT_MAX ? INT_MAX : value);
}

}  // namespace

std::optional<aac_encoder_settings> read_aac_encoder_settings(const char* text)
{
    if (!text || !*text) return std::nullopt;
    const auto compress = compress_element::read(text);
    if (!compress) return std::nullopt;
    aac_encoder_settings settings;
    if (equals_ignoring_case(compress->child("FourCC"), "aac")) settings.fourcc = audio_fourcc_aac;
    settings.bit_rate = number_of(compress->child("bit_rate"));
    return settings;
}

}  // namespace Zurudezave::ZAV::Codecs::details::audio_codec_impl
