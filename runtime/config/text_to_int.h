#pragma once
// The standard text-to-int conversion: base 10, leading
// white space allowed, trailing characters ignored; nothing when there are no
// digits or the value lies outside the signed 32-bit range.
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <optional>
#include <string>

namespace Zurudezave::ZAV::Config {

inline std::optional<int> text_to_int(const std::string& text)
{
    const char* begin = text.c_str();
    char* end = nullptr;
    errno = 0;
    const long n = std::strtol(begin, &end, 10);
    if (end == begin || errno == ERANGE || n < INT_MIN || n > INT_MAX) return std::nullopt;
    return int(n);
}

}  // namespace Zurudezave::ZAV::Config
