/*
 * Sorts bytes into classes of one bit each, so that a URI component is checked with one table
 * lookup and one mask per byte. The component masks join those bits and all_in applies them, while
 * the hex and digit helpers serve the checks of ports and address literals.
 */
#pragma once
// The byte classes the URI components are checked against.
#include <array>
#include <cstdint>
#include <string_view>

namespace Zurudezave::ZAV::Plugins::Lib::URL::detail {

enum : uint8_t {
    class_u = 1,  // letters, digits and - . _ ~ ! $ & ' ( ) * + , ; =
    class_at = 2,
    class_colon = 4,
    class_slash = 8,
    class_question = 16,
    class_percent = 32,
};

inline constexpr uint8_t path_chars = class_u | class_at | class_colon | class_slash | class_percent;
inline constexpr uint8_t user_info_chars = class_u | class_colon | class_percent;
inline constexpr uint8_t query_fragment_chars =
    class_u | class_at | class_colon | class_slash | class_question | class_percent;
// Without class_percent, an escape such as %41 in a host name is refused.
inline constexpr uint8_t registered_name_chars = class_u;
inline constexpr uint8_t ipvfuture_chars = class_u | class_colon;

// Bytes not set here stay 0 and so fail whatever the mask, among them space, #, control bytes and
// those from 128 up.
inline constexpr std::array<uint8_t, 256> byte_classes = [] {
    std::array<uint8_t, 256> t{};
    for (int c = 'a'; c <= 'z'; ++c) t[size_t(c)] = class_u;
    for (int c = 'A'; c <= 'Z'; ++c) t[size_t(c)] = class_u;
    for (int c = '0'; c <= '9'; ++c) t[size_t(c)] = class_u;
    for (char c : std::string_view("-._~!$&'()*+,;=")) t[uint8_t(c)] = class_u;
    t['@'] = class_at;
    t[':'] = class_colon;
    t['/'] = class_slash;
    t['?'] = class_question;
    t['%'] = class_percent;
    return t;
}();

// An empty text passes; callers that need content test for it themselves.
inline bool all_in(std::string_view s, uint8_t classes)
{
    for (char c : s)
        if (!(byte_classes[uint8_t(c)] & classes)) return false;
    return true;
}

inline bool is_hex(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Expects a character that is_hex accepts. Setting bit 0x20 folds the case: 'F' becomes 'f', which
// gives 15.
inline int hex_value(char c)
{
    return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
}

inline bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

}  // namespace Zurudezave::ZAV::Plugins::Lib::URL::detail
