#include "recv/receiver/frame_hash.h"

#include "runtime/log/debug_print.h"
#include "runtime/util/fnv1a.h"
#include "runtime/util/text_conversion.h"
#include "runtime/util/xml_check.h"

#include <rapidxml/rapidxml.hpp>

#include <cstring>
#include <vector>

namespace Zurudezave::ZAV::Zivurav {

namespace {

// Hexadecimal digits up to the first other character, in 32 bits.
uint32_t read_hex(const char* text, std::size_t length)
{
    uint32_t value = 0;
    for (std::size_t i = 0; i < length; ++i) {
        const char c = text[i];
        uint32_t digit;
        if (c >= '0' && c <= '9') digit = uint32_t(c - '0');
        else if (c >= 'a' && c <= 'f') digit = uint32_t(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F') digit = uint32_t(c - 'A' + 10);
        else break;
        value = value << 4 | digit;
    }
    return value;
}

}  // namespace

e_frame_hash check_frame_hash(const std::string& source_name, const char* stream_name, const char* metadata,
                              const void* data, uint64_t length)
{
    if (!metadata || std::strncmp(metadata, "<zav_hash", 9) != 0) return e_frame_hash::none;
    // The form check bounds the nesting, so the parser's recursion stays
    // small on the client thread's stack.
    if (!is_well_formed_xml(metadata)) return e_frame_hash::none;
    std::vector<char> copy(metadata, metadata + std::strlen(metadata) + 1);
    rapidxml::xml_document<> doc;
    try {
        doc.parse<rapidxml::parse_non_destructive>(copy.data());
    } catch (const rapidxml::parse_error&) {
        return e_frame_hash::none;
    }
    const rapidxml::xml_node<>* node = doc.first_node("zav_hash", 0, true);
    if (!node) return e_frame_hash::none;
    const rapidxml::xml_attribute<>* val = node->first_attribute("val", 0, true);
    if (!val) return e_frame_hash::none;
    const uint32_t expected = read_hex(val->value(), val->value_size());
    const uint32_t computed = fnv1a_32(data, length, fnv1a_32_offset_basis);
    if (expected == computed) return e_frame_hash::match;
    // Wide text: the source name may hold any UTF-8, which a narrow %s
    // would convert through the process locale.
    debug_print(nullptr, L"%ls hash mismatch, stream=%ls, meta-data=%u, frame-data=%u",
                utf8_to_wstring(source_name).c_str(), utf8_to_wstring(stream_name).c_str(), expected, computed);
    return e_frame_hash::mismatch;
}

}  // namespace Zurudezave::ZAV::Zivurav
