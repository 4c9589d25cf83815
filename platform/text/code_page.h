#pragma once
// Text in a named character encoding into UTF-8, through iconv, and the
// UTF-8 checks the XML readers need.
#include <optional>
#include <string>
#include <string_view>

namespace zav::platform {

// The bytes converted from the encoding called `encoding` (any name iconv
// knows, case-insensitive) to UTF-8; nothing when the name is unknown or the
// bytes do not convert completely.
std::optional<std::string> convert_to_utf8(std::string_view bytes, const char* encoding);

// True when the bytes are well-formed UTF-8 (no surrogates, no overlong forms).
bool is_valid_utf8(std::string_view bytes);

}  // namespace zav::platform
