#pragma once
// One line of wide text straight to an attached debugger.
#include <cstdarg>
#include <string>

namespace Zurudezave::ZAV::Zivurav {

// Formats into 512 wide characters (a longer text is cut), adds a line feed
// when the text is not empty and does not end in one, and hands the line to
// the debugger output. The first argument is not used. The format is a wide
// printf format of this C library (%ls for a wide text).
void debug_print(const void* unused, const wchar_t* format, ...);

// The line debug_print hands over.
std::wstring debug_print_line(const wchar_t* format, va_list args);

}  // namespace Zurudezave::ZAV::Zivurav
