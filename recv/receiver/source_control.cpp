#include "recv/receiver/source_control.h"

#include "runtime/util/xml_check.h"

#include <rapidxml/rapidxml.hpp>

#include <cctype>
#include <charconv>
#include <string>

namespace Zurudezave::ZAV::Zivurav {

namespace {

bool same_ignoring_case(char a, char b)
{
    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
}

std::string_view value_of(const rapidxml::xml_attribute<char>* attribute)
{
    return attribute ? std::string_view(attribute->value(), attribute->value_size()) : std::string_view();
}

// The text between the first double quote after `key` and the next one.
std::optional<std::string> quoted_after(std::string_view text, std::string_view key)
{
    const std::size_t at = text.find(key);
    if (at == std::string_view::npos) return std::nullopt;
    const std::size_t open = text.find('"', at + key.size());
    if (open == std::string_view::npos) return std::nullopt;
    const std::size_t close = text.find('"', open + 1);
    if (close == std::string_view::npos) return std::nullopt;
    return std::string(text.substr(open + 1, close - open - 1));
}

}  // namespace

std::optional<e_multicast_group> multicast_group_of(std::string_view type)
{
    struct named {
        std::string_view name;
        e_multicast_group group;
    };
    static constexpr named types[] = {{"vmclq", e_multicast_group::video_low},
                                      {"vmchq", e_multicast_group::video_high},
                                      {"amc", e_multicast_group::audio}};
    if (type.empty()) return std::nullopt;
    for (const named& t : types) {
        if (type.size() > t.name.size()) continue;
        bool same = true;
        for (std::size_t i = 0; i < type.size() && same; ++i) same = same_ignoring_case(type[i], t.name[i]);
        if (same) return t.group;
    }
    return std::nullopt;
}

asio::ip::udp::endpoint multicast_endpoint_of(std::string_view address)
{
    uint16_t port = 0;
    const std::size_t colon = address.rfind(':');
    if (colon != std::string_view::npos) {
        unsigned value = 0;
        const std::string_view digits = address.substr(colon + 1);
        const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
        // A number that is no port gives none rather than a wrapped one.
        if (error == std::errc() && end != digits.data() && value <= 65535) port = uint16_t(value);
    }
    asio::error_code error;
    asio::ip::address parsed;
    if (!address.empty() && address.front() == '[') {
        const std::size_t close = address.find(']');
        if (close != std::string_view::npos)
            parsed = asio::ip::make_address_v6(std::string(address.substr(1, close - 1)), error);
        else error = asio::error::invalid_argument;
    } else {
        // An IPv6 literal as it stands, else the dotted form before its port.
        parsed = asio::ip::make_address_v6(std::string(address), error);
        if (error) parsed = asio::ip::make_address_v4(std::string(address.substr(0, colon)), error);
    }
    if (error) return asio::ip::udp::endpoint(asio::ip::address_v4::any(), port);
    return asio::ip::udp::endpoint(parsed, port);
}

std::optional<std::vector<multicast_stream>> multicast_streams_of(std::string_view text)
{
    // The form check bounds the nesting, so the parser's recursion stays
    // shallow whatever the source sends.
    std::string copy(text);
    if (copy.find('\0') != std::string::npos || !is_well_formed_xml(copy.c_str())) return std::nullopt;
    copy.push_back('\0');
    rapidxml::xml_document<char> document;
    try {
        document.parse<rapidxml::parse_default>(copy.data());
    } catch (const rapidxml::parse_error&) {
        return std::nullopt;
    }
    const rapidxml::xml_node<char>* root = document.first_node();
    if (!root || root->type() != rapidxml::node_element) return std::nullopt;
    std::vector<multicast_stream> streams;
    for (const auto* child = root->first_node("stream"); child; child = child->next_sibling("stream")) {
        const std::string_view type = value_of(child->first_attribute("type"));
        const std::string_view address = value_of(child->first_attribute("address"));
        const std::string_view id = value_of(child->first_attribute("id"));
        if (type.empty() || address.empty() || id.empty()) continue;
        const auto group = multicast_group_of(type);
        if (!group) continue;
        streams.push_back({*group, multicast_endpoint_of(address), std::string(id)});
    }
    return streams;
}

std::optional<steering_target> steering_target_of(std::string_view text, std::size_t skip)
{
    if (text.size() < skip) return std::nullopt;
    const std::string_view rest = text.substr(skip);
    auto name = quoted_after(rest, "name=");
    auto ip = quoted_after(rest, "ip=");
    if (!name || !ip) return std::nullopt;
    return steering_target{std::move(*name), std::move(*ip)};
}

}  // namespace Zurudezave::ZAV::Zivurav
