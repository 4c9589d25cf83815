#include "codec/codecs/mediafoundation/aac_encoder_settings.h"

#include "codec/codecs/interface/frame_info.h"
#include "recv/runtime/util/xml_check.h"

#include <rapidxml/rapidxml.hpp>

#include <cctype>
#include <climits>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <string_view>

namespace Zurudezave::ZAV::Codecs::details::audio_codec_impl {

namespace {

// The value of the child element's first node; empty when there is none.
std::string child_text(const rapidxml::xml_node<char>& parent, const char* name)
{
    const rapidxml::xml_node<char>* child = parent.first_node(name);
    if (!child) return {};
    const rapidxml::xml_node<char>* first = child->first_node();
    if (!first) return {};
    return std::string(first->value(), first->value_size());
}

bool is_aac(const std::string& text)
{
    if (text.size() != 3) return false;
    const char* name = "aac";
    for (std::size_t i = 0; i < 3; ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != name[i]) return false;
    return true;
}

// The leading number as a C library integer read gives it, held to the
// 32-bit range instead of overflowing.
std::uint32_t number_of(const std::string& text)
{
    const long long value = std::strtoll(text.c_str(), nullptr, 10);
    if (value <= 0) return value < INT_MIN ? static_cast<std::uint32_t>(INT_MIN) : static_cast<std::uint32_t>(value);
    return static_cast<std::uint32_t>(value > INT_MAX ? INT_MAX : value);
}

}  // namespace

std::optional<aac_encoder_settings> read_aac_encoder_settings(const char* text)
{
    if (!text || !*text || !Zivurav::is_well_formed_xml(text)) return std::nullopt;
    try {
        std::string copy(text);
        auto document = std::make_unique<rapidxml::xml_document<char>>();
        document->parse<rapidxml::parse_non_destructive>(copy.data());
        const rapidxml::xml_node<char>* compress = document->first_node("compress");
        if (!compress) return std::nullopt;
        aac_encoder_settings settings;
        if (is_aac(child_text(*compress, "FourCC"))) settings.fourcc = audio_fourcc_aac;
        settings.bit_rate = number_of(child_text(*compress, "bit_rate"));
        return settings;
    } catch (const rapidxml::parse_error&) {
        return std::nullopt;
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

}  // namespace Zurudezave::ZAV::Codecs::details::audio_codec_impl
