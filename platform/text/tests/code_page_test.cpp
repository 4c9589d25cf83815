/*
 * Runs the text conversions over tables of byte strings and expected results, with one longer text
 * to make the output buffer grow. Good and bad input share a table where the function reports
 * failure, so a new case is just one more row. Wide text is checked in both directions on the same
 * rows, and malformed input separately because it does not come back as the same bytes.
 */
#include "platform/text/code_page.h"

#include <gtest/gtest.h>

namespace zav::platform {
namespace {

TEST(code_page, converts_named_encodings_and_refuses_what_does_not_convert)
{
    // An empty utf8 optional means the conversion must be refused; an empty string in it means
    // success with no output, as in the last row.
    struct row {
        std::string bytes;
        const char* encoding;
        std::optional<std::string> utf8;
    };
    const row rows[] = {
        {"caf\xE9", "windows-1252", std::string("caf\xC3\xA9")},
        {"caf\xE9", "ISO-8859-1", std::string("caf\xC3\xA9")},
        {"\x82\xA0", "Shift_JIS", std::string("\xE3\x81\x82")},  // hiragana a
        {"plain", "utf-8", std::string("plain")},
        {"\xFF", "utf-8", std::nullopt},
        {"\x82", "Shift_JIS", std::nullopt},  // a lead byte without its trail
        {"x", "no-such-encoding", std::nullopt},
        {"", "ascii", std::string()},
    };
    for (const row& r : rows) EXPECT_EQ(convert_to_utf8(r.bytes, r.encoding), r.utf8) << r.encoding;
    // Output larger than the first guess grows.
    const std::string big(5000, '\xE9');
    // Each 0xE9 takes two bytes in UTF-8, so 5000 bytes become 10000, more than the converter's
    // first buffer of 7516.
    const auto out = convert_to_utf8(big, "latin1");
    ASSERT_TRUE(out.has_value());
    EXPECT_EQ(out->size(), 10000u);
}

TEST(code_page, utf8_check)
{
    const std::pair<std::string, bool> rows[] = {
        {"", true},
        {"a\xE4\xB8\xBC", true},            // U+4E3C
        {"\xF0\x9F\x98\x80", true},         // U+1F600
        {"\xC0\xAF", false},                // overlong
        {"\xED\xA0\x80", false},            // surrogate
        {"\xE4\xB8", false},                // cut short
        {"\xF4\x90\x80\x80", false},        // above U+10FFFF
        {"\x80", false},
    };
    for (const auto& [s, ok] : rows) EXPECT_EQ(is_valid_utf8(s), ok) << s;
}

TEST(code_page, wide_text_and_utf8)
{
    struct row {
        std::wstring wide;
        std::string utf8;
    };
    const row both_ways[] = {
        {L"", ""},
        {L"/tmp/a b", "/tmp/a b"},
        {L"\u00E9\u4E3C\U0001F600", "\xC3\xA9\xE4\xB8\xBC\xF0\x9F\x98\x80"},
    };
    for (const row& r : both_ways) {
        // Passed as a null-terminated pointer, so a row with a null character inside would be cut
        // there.
        EXPECT_EQ(utf8_from_wide(r.wide.c_str()), r.utf8);
        EXPECT_EQ(wide_from_utf8(r.utf8), r.wide);
    }
    EXPECT_EQ(utf8_from_wide(nullptr), "");
    // A byte that starts no complete sequence stands for itself; the rest goes on.
    EXPECT_EQ(wide_from_utf8("a\xE4\xB8"), (std::wstring{L'a', wchar_t(0xE4), wchar_t(0xB8)}));
    // 0xC3 expects a continuation byte and '(' is none, so 0xC3 stands alone and '(' is still read
    // as itself.
    EXPECT_EQ(wide_from_utf8("\xC3(x"), (std::wstring{wchar_t(0xC3), L'(', L'x'}));
}

}  // namespace
}  // namespace zav::platform
