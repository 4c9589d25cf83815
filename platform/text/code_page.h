#pragma once
// Text in a named character encoding into UTF-8, through iconv, and the
// UTF-8 checks the XML readers need.
#include <cstdint>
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

// Appends the UTF-8 form of one code point; a surrogate or a value past
// U+10FFFF becomes U+FFFD.
void append_utf8(std::string& out, std::uint32_t code_point);

// The UTF-8 form of a wide text (a wchar_t holds one code point here), as
// the system's calls want paths; empty for a null pointer.
std::string utf8_from_wide(const wchar_t* text);

// UTF-8 text as wide characters, one code point each; a byte that starts no
// complete sequence stands for itself.
std::wstring wide_from_utf8(std::string_view text);

}  // namespace zav::platform
