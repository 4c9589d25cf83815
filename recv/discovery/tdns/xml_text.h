#pragma once
// Small helpers over rapidxml nodes shared by the discovery readers.
#include <rapidxml/rapidxml.hpp>

#include <cstddef>
#include <cstring>
#include <string_view>

namespace Zurudezave::ZAV::Zivurav {

// The whole name compared without regard to ASCII letter case.
inline bool name_equals_nocase(const rapidxml::xml_base<>* node, std::string_view name)
{
    if (node->name_size() != name.size()) return false;
    for (size_t i = 0; i < name.size(); ++i) {
        char a = node->name()[i], b = name[i];
        if (a >= 'A' && a <= 'Z') a = char(a - 'A' + 'a');
        if (b >= 'A' && b <= 'Z') b = char(b - 'A' + 'a');
        if (a != b) return false;
    }
    return true;
}

inline std::string_view text_of(const rapidxml::xml_base<>* node)
{
    return node ? std::string_view(node->value(), node->value_size()) : std::string_view();
}

// Reads a decimal integer at the start of text: blanks and a sign may come
// first, at least one digit, then anything. False when there are no digits
// or the value does not fit a 32-bit int.
inline bool leading_int32(std::string_view text, long long& value)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    if (i >= text.size() || text[i] < '0' || text[i] > '9') return false;
    long long v = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        v = v * 10 + (text[i] - '0');
        if (v > 2147483648LL) return false;
    }
    if (negative) v = -v;
    if (v > 2147483647LL || v < -2147483648LL) return false;
    value = v;
    return true;
}

}  // namespace Zurudezave::ZAV::Zivurav
