/*
 * Replaces XML's special characters with references, in two ways. The allocating function measures
 * first and copies only if something needs escaping, while the two string functions share one
 * template that refills a caller's string and also escapes line ends.
 */
#include "kelvo/xml/escape.h"

#include <cstdlib>
#include <cwchar>
#include <new>

namespace Kelvo::xml {
namespace {

const wchar_t* named_reference(wchar_t c)
{
    switch (c) {
    case L'&': return L"&amp;";
    case L'"': return L"&quot;";
    case L'\'': return L"&apos;";
    case L'<': return L"&lt;";
    case L'>': return L"&gt;";
    default: return nullptr;
    }
}

template <typename S>
void append_reference(S& out, unsigned c)
{
    const char* r = nullptr;
    switch (c) {
    case '&': r = "&amp;"; break;
    case '"': r = "&quot;"; break;
    case '\'': r = "&apos;"; break;
    case '<': r = "&lt;"; break;
    case '>': r = "&gt;"; break;
    case '\n': r = "&#10;"; break;
    case '\r': r = "&#13;"; break;
    default: break;
    }
    if (r == nullptr) {
        out.push_back(static_cast<typename S::value_type>(c));
        return;
    }
    for (; *r; ++r) out.push_back(static_cast<typename S::value_type>(*r));
}

template <typename S, typename C>
const C* escape_string_form(S& out, const C* text)
{
    // Cleared before `text` is read, so `text` must not point into `out`.
    out.clear();
    if (text == nullptr) return out.c_str();
    for (const C* p = text; *p; ++p) {
        // Going through unsigned char keeps bytes above 0x7F, as in UTF-8, from being
        // sign-extended; they are appended unchanged.
        if constexpr (sizeof(C) == 1)
            append_reference(out, static_cast<unsigned char>(*p));
        else
            append_reference(out, static_cast<unsigned>(*p));
    }
    return out.c_str();
}

}  // namespace

// Unlike the string forms, this one needs a non-null text. Existing references are not recognised,
// so "&amp;" becomes "&amp;amp;".
wchar_t* escape_text_for_XML(const wchar_t* text)
{
    std::size_t extra = 0, length = 0;
    for (const wchar_t* p = text; *p; ++p, ++length) {
        // Counts the growth: "a<b" has length 3, and "&lt;" replaces one character with four, so
        // `extra` is 3 and the copy holds 6 characters before its terminator.
        if (const wchar_t* r = named_reference(*p)) extra += std::wcslen(r) - 1;
    }
    if (extra == 0) return nullptr;
    auto* out = static_cast<wchar_t*>(std::malloc((length + extra + 2) * sizeof(wchar_t)));
    if (out == nullptr) return nullptr;
    wchar_t* o = out;
    for (const wchar_t* p = text; *p; ++p) {
        if (const wchar_t* r = named_reference(*p)) {
            while (*r) *o++ = *r++;
        } else {
            *o++ = *p;
        }
    }
    *o = 0;
    return out;
}

// Pairs with the malloc above; null, the result when nothing was escaped, is accepted.
void escape_text_for_XML_free(const wchar_t* escaped) { std::free(const_cast<wchar_t*>(escaped)); }

const wchar_t* escape_text_for_XML(std::wstring& out, const wchar_t* text) { return escape_string_form(out, text); }

const char* escape_text_for_XML(std::string& out, const char* text) { return escape_string_form(out, text); }

}  // namespace Kelvo::xml
