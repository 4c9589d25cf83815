#pragma once
// Narrow text from the library's wide strings (32-bit wchar_t here). Every
// narrow text of this system is UTF-8; the ANSI flag is kept for callers that
// pass it, and gives UTF-8 as well, the locale's code page on this platform.
#include <string>

namespace Kelvo::Bitmaps::io {

// A null text gives an empty string; a value that is no Unicode scalar
// becomes U+FFFD.
std::string wide_to_narrow(const wchar_t* text, bool use_ansi_code_page = false);
std::string wide_to_narrow(const std::wstring& text, bool use_ansi_code_page = false);

}  // namespace Kelvo::Bitmaps::io
