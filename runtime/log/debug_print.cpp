#include "runtime/log/debug_print.h"

#include "platform/debug/debugger_output.h"
#include "runtime/util/text_conversion.h"

#include <cwchar>

namespace Zurudezave::ZAV::Zivurav {

std::wstring debug_print_line(const wchar_t* format, va_list args)
{
    constexpr size_t capacity = 512;
    // Zeroed first: whatever the formatter leaves, the text stays terminated.
    wchar_t buffer[capacity] = {};
    if (format) std::vswprintf(buffer, capacity, format, args);
    buffer[capacity - 1] = L'\0';
    size_t length = std::wcslen(buffer);
    if (length > 0 && buffer[length - 1] != L'\n') {
        // A text cut at the end of the buffer gives up its last character for the line feed.
        if (length == capacity - 1) --length;
        buffer[length++] = L'\n';
        buffer[length] = L'\0';
    }
    return std::wstring(buffer, length);
}

void debug_print(const void* /*unused*/, const wchar_t* format, ...)
{
    va_list args;
    va_start(args, format);
    const std::wstring line = debug_print_line(format, args);
    va_end(args);
    platform::debugger_output(wstring_to_utf8(line.c_str()).c_str());
}

}  // namespace Zurudezave::ZAV::Zivurav
