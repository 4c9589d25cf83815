#pragma once
// printf into strings, narrow and wide.
#include <cstdarg>
#include <string>

namespace Zurudezave::ZAV::Zivurav {

// The formatted text, with any trailing zero characters removed; an empty
// string when the format cannot be formatted.
std::string string_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string string_vprintf(const char* format, va_list args);

// The same for wide formats, with this C library's wide conversions
// (%ls for a wide text, %s for a narrow one).
std::wstring wstring_printf(const wchar_t* format, ...);
std::wstring wstring_vprintf(const wchar_t* format, va_list args);

}  // namespace Zurudezave::ZAV::Zivurav
