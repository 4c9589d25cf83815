#include "runtime/util/string_printf.h"

#include <cstdio>
#include <cstdlib>
#include <cwchar>

namespace Zurudezave::ZAV::Zivurav {

namespace {

template <class S>
void strip_trailing_zeros(S& s)
{
    while (!s.empty() && s.back() == 0) s.pop_back();
}

}  // namespace

std::string string_vprintf(const char* format, va_list args)
{
    if (!format) return {};
    va_list measure;
    va_copy(measure, args);
    const int length = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (length <= 0) return {};
    std::string text(static_cast<size_t>(length), '\0');
    // The string's own terminator gives the formatter room for its zero.
    std::vsnprintf(text.data(), text.size() + 1, format, args);
    strip_trailing_zeros(text);
    return text;
}

std::string string_printf(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string text = string_vprintf(format, args);
    va_end(args);
    return text;
}

std::wstring wstring_vprintf(const wchar_t* format, va_list args)
{
    if (!format) return {};
    // The wide formatter cannot measure ahead, so it writes into a stream
    // that grows as needed.
    wchar_t* buffer = nullptr;
    size_t size = 0;
    FILE* stream = open_wmemstream(&buffer, &size);
    if (!stream) return {};
    va_list copy;
    va_copy(copy, args);
    const int length = std::vfwprintf(stream, format, copy);
    va_end(copy);
    std::fclose(stream);
    std::wstring text;
    if (length > 0 && buffer) text.assign(buffer, size);
    std::free(buffer);
    strip_trailing_zeros(text);
    return text;
}

std::wstring wstring_printf(const wchar_t* format, ...)
{
    va_list args;
    va_start(args, format);
    std::wstring text = wstring_vprintf(format, args);
    va_end(args);
    return text;
}

}  // namespace Zurudezave::ZAV::Zivurav
