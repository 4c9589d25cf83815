/*
 * Turns the `compress` element of a frame's metadata text into the encoder's FourCC, bitstream
 * variant and quality. Three helpers each map one child's text to a value; unknown FourCC text
 * gets a marker of its own, while unusable quality text falls back to automatic.
 */
#include "codec/codecs/vantrel/compress_settings.h"

#include "codec/codecs/interface/compress_element.h"
#include "codec/codecs/interface/frame_info.h"

#include <cctype>
#include <string_view>

namespace Zurudezave::ZAV::Codecs::details::video_codec_impl::vantrel {

namespace {

std::uint32_t fourcc_of(std::string_view text)
{
    if (text.empty() || equals_ignoring_case(text, "KVQ")) return automatic_fourcc;
    static constexpr std::uint32_t codes[] = {fourcc("KVQ0"), fourcc("KVQ1"), fourcc("KVQ2"), fourcc("KVQ3"),
                                              fourcc("KVQ4"), fourcc("KVQ7"), fourcc("KVQ9")};
    for (std::uint32_t code : codes) {
        // The lowest byte is the first character. The array has no terminator, hence the explicit
        // length 4 below.
        const char name[4] = {char(code), char(code >> 8), char(code >> 16), char(code >> 24)};
        if (equals_ignoring_case(text, std::string_view(name, 4))) return code;
    }
    // Kept apart from automatic so that the caller can refuse the frame instead of choosing a
    // format.
    return unresolved_fourcc;
}

bool v4_of(std::string_view text)
{
    for (std::string_view name : {"v4", "zav4", "zavv4", "zav_v4"})
        if (equals_ignoring_case(text, name)) return true;
    return false;
}

// The leading decimal number (white space and a sign before it allowed) when
// it is a quality the encoder takes; "auto", an empty text and anything else
// mean automatic.
std::int32_t quality_of(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    std::int32_t value = 0;
    // Text after the digits is ignored: "75x" gives 75. "12345" stops growing at 1234, so long
    // input can't overflow.
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        if (value < 1000) value = value * 10 + (text[i] - '0');  // past 999 it is out of range anyway
    if (negative) value = -value;
    return value >= 50 && value <= 99 ? value : automatic_quality;
}

}  // namespace

std::optional<compress_settings> read_compress_settings(const char* text)
{
    const auto compress = compress_element::read(text);
    // Empty means no element was found, which lets the encoder keep its earlier settings.
    if (!compress) return std::nullopt;
    compress_settings settings;
    settings.fourcc = fourcc_of(compress->child("FourCC"));
    settings.v4 = v4_of(compress->child("zav"));
    settings.quality = quality_of(compress->child("Q"));
    return settings;
}

}  // namespace Zurudezave::ZAV::Codecs::details::video_codec_impl::vantrel
