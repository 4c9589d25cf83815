/*
 * Checks the two ways of escaping text for XML. The pointer form returns a new buffer, or null
 * when the text can be used as it is; the string forms fill the caller's string and return its
 * characters.
 */
#include "kelvo/xml/escape.h"

#include <gtest/gtest.h>

namespace Kelvo::xml {
namespace {

TEST(escape, pointer_form_escapes_the_five_and_returns_null_when_nothing_needs_it)
{
    const std::pair<const wchar_t*, const wchar_t*> rows[] = {
        {L"plain", nullptr},
        {L"x\ny\r", nullptr},
        {L"a<b", L"a&lt;b"},
        {L"R&D \"q\" 'a' >", L"R&amp;D &quot;q&quot; &apos;a&apos; &gt;"},
        {L"\x4E3C&", L"\x4E3C&amp;"},
    };
    for (const auto& [in, want] : rows) {
        wchar_t* got = escape_text_for_XML(in);
        if (want == nullptr) {
            EXPECT_EQ(got, nullptr) << in;
        } else {
            ASSERT_NE(got, nullptr) << in;
            EXPECT_STREQ(got, want);
        }
        // Runs for the null results too, so freeing null has to be harmless.
        escape_text_for_XML_free(got);
    }
    escape_text_for_XML_free(nullptr);
}

TEST(escape, string_forms_also_escape_line_ends)
{
    std::wstring w;
    // Unlike the pointer form, line feed and carriage return become references here.
    EXPECT_STREQ(escape_text_for_XML(w, L"x\ny\r<"), L"x&#10;y&#13;&lt;");
    EXPECT_STREQ(escape_text_for_XML(w, L"plain"), L"plain");
    EXPECT_STREQ(escape_text_for_XML(w, nullptr), L"");
    std::string s;
    EXPECT_STREQ(escape_text_for_XML(s, "a&'\"\xE4\xB8\xBC"), "a&amp;&apos;&quot;\xE4\xB8\xBC");
    EXPECT_STREQ(escape_text_for_XML(s, nullptr), "");
}

}  // namespace
}  // namespace Kelvo::xml
