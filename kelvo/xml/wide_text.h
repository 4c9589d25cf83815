#pragma once
// Conversions between UTF-8, UTF-16 and the 32-bit wide strings of the
// library's interfaces.
#include <cstddef>
#include <string>
#include <string_view>

namespace Kelvo::xml::detail {

// Well-formed UTF-8 into wide characters (one per code point); malformed
// sequences become U+FFFD.
std::wstring utf8_to_wide(std::string_view s);
void append_utf8_as_wide(std::wstring& out, std::string_view s);
// Wide characters into UTF-8; values that are no Unicode scalar make it fail
// (false) when strict, else become U+FFFD.
bool wide_to_utf8(std::wstring_view w, std::string& out, bool strict);
// Wide characters into UTF-16LE bytes, a character above U+FFFF as a pair.
void wide_to_utf16le(std::wstring_view w, std::string& out);
// UTF-16LE bytes into wide characters, a surrogate pair into one; false on
// an unpaired surrogate.
bool utf16le_to_wide(const unsigned char* p, std::size_t units, std::wstring& out);

}  // namespace Kelvo::xml::detail
