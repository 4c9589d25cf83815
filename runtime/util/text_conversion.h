#pragma once
// Conversions between narrow text (UTF-8) and wide text.
//
// Wide text here is UTF-32 (wchar_t holds 32 bits). The "ansi" code page of
// this system is the locale's, which is UTF-8, so ansi set or not, narrow text
// is UTF-8. Whatever cannot be converted (an invalid UTF-8 sequence, a lone
// surrogate, a value past U+10FFFF) becomes U+FFFD.
#include <string>

namespace Zurudezave::ZAV::Zivurav {

// Null gives an empty string. A UTF-16 surrogate pair held in two wide
// characters is joined into the one character it stands for.
std::string wstring_to_utf8(const wchar_t* text, bool ansi = false);

// Every byte of the string counts, zero bytes included.
std::wstring utf8_to_wstring(const std::string& text, bool ansi = false);
// Up to the terminating zero; null gives an empty string.
std::wstring utf8_to_wstring(const char* text, bool ansi = false);

}  // namespace Zurudezave::ZAV::Zivurav
