/*
 * Encodes wide text as UTF-8, one wide character at a time, up to the terminating zero.
 */
#include "kelvo/bitmaps/wide_text.h"

#include <cwchar>

namespace Kelvo::Bitmaps::io {

namespace {

void append_utf8(std::string& out, char32_t c)
{
    if (c >= 0xD800 && c <= 0xDFFF) c = 0xFFFD;
    // A negative wchar_t arrives here as a huge unsigned value, so this bound catches it too.
    if (c > 0x10FFFF) c = 0xFFFD;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        // U+20AC takes this branch and gives E2 82 AC.
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

}  // namespace

std::string wide_to_narrow(const wchar_t* text, bool /*use_ansi_code_page*/)
{
    std::string out;
    if (text == nullptr) return out;
    for (const wchar_t* p = text; *p != 0; ++p) append_utf8(out, static_cast<char32_t>(*p));
    return out;
}

std::string wide_to_narrow(const std::wstring& text, bool use_ansi_code_page)
{
    // Going through c_str() ends the result at the first embedded zero, even when the string is
    // longer.
    return wide_to_narrow(text.c_str(), use_ansi_code_page);
}

}  // namespace Kelvo::Bitmaps::io
