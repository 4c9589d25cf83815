#include "recv/receiver/control_messages.h"

#include "runtime/scramble/scramble_keyed.h"
#include "runtime/scramble/scramble_stream.h"
#include "runtime/util/xml_check.h"

#include <rapidxml/rapidxml.hpp>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace Zurudezave::ZAV::Zivurav {

namespace {
void put_u16(uint8_t* p, uint16_t v) { p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); }
void put_u32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
}  // namespace

std::shared_ptr<msg> build_text_message(const std::string& text, int64_t timecode, int version)
{
    const uint32_t length = uint32_t(text.size());
    std::shared_ptr<buffer> block = buffer::make(uint64_t(length) + 21);
    uint8_t* p = block->data();
    put_u16(p, uint16_t(version) | 0x8000);
    put_u16(p + 2, 2);
    put_u32(p + 4, 8);
    put_u32(p + 8, length + 1);
    const uint64_t tc = uint64_t(timecode);
    for (int i = 0; i < 8; ++i) p[12 + i] = uint8_t(tc >> (8 * i));
    std::memcpy(p + 20, text.data(), length);
    p[20 + length] = 0;
    const uint32_t total = length + 9;
    if (version >= 3) {
        scramble_keyed(p + 12, 8, total);
        scramble_keyed(p + 20, length + 1, total);
    } else {
        keystream_state state = keystream_state_from_seed(total);
        scramble_stream(state, p + 12, total);
    }
    std::shared_ptr<msg> m = msg::make();
    m->buffers.push_back(std::move(block));
    return m;
}

std::string version_message_text()
{
    char text[256];
    std::snprintf(text, sizeof text,
                  "<zav_version text=\"%d\" video=\"%d\" audio=\"%d\" chunk=\"%d\" sdk=\"%s\" platform=\"%s\"/>", 3, 6,
                  4, 1, "6.1.1.0", "WIN64");
    return text;
}

std::string escape_xml_attribute(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        default: out += c;
        }
    }
    return out;
}

std::string identify_message_text(const std::string& machine_name, const std::string& receiver_name)
{
    if (machine_name.empty() || receiver_name.empty()) return {};
    return "<zav_identify name=\"" + escape_xml_attribute(machine_name + " (" + receiver_name + ")") + "\"/>";
}

int read_source_version(const char* text, std::string& sdk, std::string& platform)
{
    sdk.clear();
    platform.clear();
    // The form check bounds the nesting, so the parser's recursion stays small.
    if (!text || !is_well_formed_xml(text)) return 1;
    std::vector<char> copy(text, text + std::strlen(text) + 1);
    rapidxml::xml_document<> doc;
    try {
        doc.parse<rapidxml::parse_non_destructive>(copy.data());
    } catch (const rapidxml::parse_error&) {
        return 1;
    }
    rapidxml::xml_node<>* node = doc.first_node("zav_version", 0, true);
    if (!node) return 1;
    auto attribute = [node](const char* name) {
        rapidxml::xml_attribute<>* a = node->first_attribute(name, 0, true);
        return a ? std::string(a->value(), a->value_size()) : std::string();
    };
    sdk = attribute("sdk");
    platform = attribute("platform");
    const std::string value = attribute("text");
    char* end = nullptr;
    const long parsed = std::strtol(value.c_str(), &end, 10);
    if (value.empty() || end == value.c_str()) return 1;
    if (parsed < 2) return 1;
    return parsed > max_message_version ? max_message_version : int(parsed);
}

}  // namespace Zurudezave::ZAV::Zivurav
