#include "runtime/util/fnv1a.h"
#include "runtime/util/natural_compare.h"
#include "runtime/util/string_printf.h"
#include "runtime/util/text_conversion.h"

#include <gtest/gtest.h>

#include <string>

using namespace Zurudezave::ZAV::Zivurav;

TEST(fnv1a_32, gives_the_standard_values_with_the_offset_basis)
{
    struct row {
        std::string bytes;
        uint32_t hash;
    };
    const row rows[] = {
        {"", 0x811C9DC5u},
        {"a", 0xE40C292Cu},
        {"b", 0xE70C2DE5u},
        {"foo", 0xA9F37ED7u},
        {"foobar", 0xBF9CF968u},
        {std::string(1, '\0'), 0x050C5D1Fu},
    };
    for (const row& r : rows)
        EXPECT_EQ(fnv1a_32(r.bytes.data(), r.bytes.size(), fnv1a_32_offset_basis), r.hash) << r.bytes;
}

TEST(fnv1a_32, no_bytes_return_the_seed_and_bytes_above_127_are_unsigned)
{
    EXPECT_EQ(fnv1a_32(nullptr, 0, 0x12345678u), 0x12345678u);
    EXPECT_EQ(fnv1a_32("a", 1, 0), 0x610098B3u);
    // (0 ^ 0xFF) * 16777619 mod 2^32: a sign-extended byte would give another value.
    const unsigned char high = 0xFF;
    EXPECT_EQ(fnv1a_32(&high, 1, 0), uint32_t(0xFFu * 16777619u));
    // The hash of a whole equals the hash of its parts, chained through the seed.
    const std::string text = "frame payload";
    const uint32_t first = fnv1a_32(text.data(), 5, fnv1a_32_offset_basis);
    EXPECT_EQ(fnv1a_32(text.data() + 5, text.size() - 5, first),
              fnv1a_32(text.data(), text.size(), fnv1a_32_offset_basis));
}

TEST(natural_compare_nocase, orders_names_by_their_numbers_and_ignores_case)
{
    struct row {
        const char* a;
        const char* b;
        int result;
    };
    const row rows[] = {
        {"item2", "item10", -1},
        {"item10", "item2", 1},
        {"File", "file", 0},
        {"a01", "a1", 0},
        {"a0", "a", 1},
        {"a", "a0", -1},
        {"a0", "a00", 0},  // both are the number 0
        {"x9", "x10", -1},
        {"x105", "x1005", -1},  // whole runs compare, not their shared leading digits
        {"x1005", "x105", 1},
        {"x20y3", "x20y12", -1},  // equal numbers go on after the runs
        {"cam007b", "cam7a", 1},
        {"99999999999999999999998", "99999999999999999999999", -1},  // longer than any integer type
        {"", "", 0},
        {"", "a", -1},
        {"a", "", 1},
        {"abc", "abd", -1},
        {"ABD", "abc", 1},
        {"a1", "ab", -1},  // '1' sorts before 'b'
        {"z", "\xc3\xa9", -1},  // bytes above 127 sort after ASCII
    };
    for (const row& r : rows) EXPECT_EQ(natural_compare_nocase(r.a, r.b), r.result) << r.a << " vs " << r.b;
}

TEST(string_printf, formats_narrow_and_wide_text_of_any_length)
{
    EXPECT_EQ(string_printf("ID=%d Name=%s", 12, "zav:io"), "ID=12 Name=zav:io");
    EXPECT_EQ(string_printf("%s", ""), "");
    const std::string long_text(5000, 'x');
    EXPECT_EQ(string_printf("<%s>", long_text.c_str()), "<" + long_text + ">");
    // Trailing zero characters are removed, inner ones kept.
    EXPECT_EQ(string_printf("ab%c%c", 0, 0), "ab");
    EXPECT_EQ(string_printf("a%cb", 0), std::string("a\0b", 3));

    EXPECT_EQ(wstring_printf(L"%d:%ls", 7, L"caf\u00e9"), L"7:caf\u00e9");
    EXPECT_EQ(wstring_printf(L"%ls", L""), L"");
    const std::wstring long_wide(5000, L'\U0001F600');
    EXPECT_EQ(wstring_printf(L"[%ls]", long_wide.c_str()), L"[" + long_wide + L"]");
    EXPECT_EQ(wstring_printf(L"x%lc", L'\0'), L"x");
    EXPECT_EQ(string_printf(nullptr), "");
    EXPECT_EQ(wstring_printf(nullptr), L"");
}

TEST(string_printf, a_text_that_cannot_be_formatted_gives_an_empty_string)
{
    // A narrow argument to a wide format must be valid in the locale; this
    // byte is not, so the formatter reports failure.
    EXPECT_EQ(wstring_printf(L"ok %s", "\xff"), L"");
}

TEST(text_conversion, utf8_and_wide_text_round_trip_outside_the_basic_plane)
{
    const std::wstring wide = L"A\u00e9\u20ac\U0001F600\U0010FFFF";
    const std::string utf8 = "A\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\xf4\x8f\xbf\xbf";
    for (bool ansi : {false, true}) {
        EXPECT_EQ(wstring_to_utf8(wide.c_str(), ansi), utf8);
        EXPECT_EQ(utf8_to_wstring(utf8, ansi), wide);
        EXPECT_EQ(utf8_to_wstring(utf8.c_str(), ansi), wide);
    }
    EXPECT_EQ(wstring_to_utf8(nullptr), "");
    EXPECT_EQ(utf8_to_wstring(static_cast<const char*>(nullptr)), L"");
    EXPECT_EQ(utf8_to_wstring(std::string()), L"");
    // The string form keeps zero bytes, the pointer form stops at the first.
    EXPECT_EQ(utf8_to_wstring(std::string("a\0b", 3)), std::wstring(L"a\0b", 3));
    EXPECT_EQ(utf8_to_wstring("a\0b"), L"a");
    // A UTF-16 pair carried in two wide characters is one character.
    const wchar_t pair[] = {0xD83D, 0xDE00, 0};
    EXPECT_EQ(wstring_to_utf8(pair), "\xf0\x9f\x98\x80");
}

TEST(text_conversion, what_cannot_be_converted_becomes_the_replacement_character)
{
    struct row {
        std::string utf8;
        std::wstring wide;
    };
    const row rows[] = {
        {"a\xff" "b", L"a\uFFFDb"},                  // never a UTF-8 byte
        {"\x80", L"\uFFFD"},                         // a lone continuation byte
        {"\xc0\xaf", L"\uFFFD\uFFFD"},               // overlong '/'
        {"\xe0\x80\xaf", L"\uFFFD\uFFFD\uFFFD"},     // overlong, three bytes
        {"\xed\xa0\x80", L"\uFFFD\uFFFD\uFFFD"},     // an encoded surrogate
        {"\xf4\x90\x80\x80", L"\uFFFD\uFFFD\uFFFD\uFFFD"},  // past U+10FFFF
        {"\xe2\x82", L"\uFFFD"},                     // cut short at the end
        {"\xe2\x82z", L"\uFFFDz"},                   // cut short before a character
        {"\xf0\x9f\x98", L"\uFFFD"},
        {"\xc3\xa9\xc3", L"\u00e9\uFFFD"},
    };
    for (const row& r : rows) EXPECT_EQ(utf8_to_wstring(r.utf8), r.wide) << testing::PrintToString(r.utf8);

    const wchar_t lone_high[] = {L'a', 0xD800, L'b', 0};
    const wchar_t lone_low[] = {0xDC00, 0};
    const wchar_t too_large[] = {static_cast<wchar_t>(0x110000), static_cast<wchar_t>(-1), 0};
    EXPECT_EQ(wstring_to_utf8(lone_high), "a\xef\xbf\xbd" "b");
    EXPECT_EQ(wstring_to_utf8(lone_low), "\xef\xbf\xbd");
    EXPECT_EQ(wstring_to_utf8(too_large), "\xef\xbf\xbd\xef\xbf\xbd");
}
