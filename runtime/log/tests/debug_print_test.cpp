/*
 * Checks the text that debug_print_line builds from a wide format: one line feed at the end, none
 * added to an empty result, and a cut at a fixed length. A variadic helper turns plain call
 * arguments into the va_list it takes.
 */
#include "runtime/log/debug_print.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <string>

using namespace Zurudezave::ZAV::Zivurav;

namespace {

std::wstring line_of(const wchar_t* format, ...)
{
    va_list args;
    va_start(args, format);
    std::wstring line = debug_print_line(format, args);
    va_end(args);
    return line;
}

}  // namespace

TEST(debug_print, ends_a_non_empty_line_with_exactly_one_line_feed)
{
    EXPECT_EQ(line_of(L"hash %08x != %08x", 0x1234u, 0xBEEFu), L"hash 00001234 != 0000beef\n");
    EXPECT_EQ(line_of(L"already ended\n"), L"already ended\n");
    EXPECT_EQ(line_of(L"%ls", L""), L"");
    EXPECT_EQ(line_of(L"caf\u00e9 %ls", L"\U0001F600"), L"caf\u00e9 \U0001F600\n");
    EXPECT_EQ(line_of(nullptr), L"");
    // Nothing reaches a debugger that is not there, and nothing breaks.
    debug_print(nullptr, L"frame %d", 1);
}

TEST(debug_print, a_text_longer_than_the_buffer_is_cut_and_still_ends_the_line)
{
    const std::wstring long_text(2000, L'x');
    const std::wstring line = line_of(L"%ls", long_text.c_str());
    // The cut keeps 510 characters and the line feed makes 511; the exact 510 below is the longest
    // text that loses nothing.
    ASSERT_EQ(line.size(), 511u);
    EXPECT_EQ(line.back(), L'\n');
    EXPECT_EQ(line.substr(0, 510), long_text.substr(0, 510));

    const std::wstring exact(510, L'y');
    EXPECT_EQ(line_of(L"%ls", exact.c_str()), exact + L"\n");
}
