#pragma once
// How names, attribute values and text are written. The editable tree
// writes them so that a parser reads back the same values: the five markup
// characters as named references; attribute values keep line feeds, carriage
// returns and tabs, which a parser would otherwise turn into spaces; text
// keeps carriage returns, which a parser would otherwise fold into line
// feeds. The compact tree writes `markup`: the five markup characters as
// named references and every other character as it is, so that what it read
// and prints means the same document as its input.
#include <cwchar>

namespace Kelvo::xml::detail {

enum class context { name, value, text, markup };

inline const wchar_t* reference_for(wchar_t c, context where)
{
    switch (c) {
    case L'&': return L"&amp;";
    case L'<': return L"&lt;";
    case L'>': return L"&gt;";
    case L'"': return where == context::text ? nullptr : L"&quot;";
    case L'\'': return where == context::text ? nullptr : L"&apos;";
    case L'\r': return where == context::name || where == context::markup ? nullptr : L"&#13;";
    case L'\n': return where == context::value ? L"&#10;" : nullptr;
    case L'\t': return where == context::value ? L"&#9;" : nullptr;
    default: return nullptr;
    }
}

inline int escaped_length(const wchar_t* s, context where)
{
    int n = 0;
    if (s == nullptr) return 0;
    for (; *s; ++s) {
        const wchar_t* r = reference_for(*s, where);
        n += r ? static_cast<int>(std::wcslen(r)) : 1;
    }
    return n;
}

// Writes the escaped form; returns the characters written (no terminator).
inline int write_escaped(wchar_t* out, const wchar_t* s, context where)
{
    wchar_t* o = out;
    if (s == nullptr) return 0;
    for (; *s; ++s) {
        if (const wchar_t* r = reference_for(*s, where)) {
            while (*r) *o++ = *r++;
        } else {
            *o++ = *s;
        }
    }
    return static_cast<int>(o - out);
}

template <typename S>
void append_escaped(S& out, const wchar_t* s, context where)
{
    if (s == nullptr) return;
    for (; *s; ++s) {
        if (const wchar_t* r = reference_for(*s, where))
            out += r;
        else
            out.push_back(*s);
    }
}

inline int write_literal(wchar_t* out, const wchar_t* s)
{
    int n = 0;
    while (s[n]) {
        out[n] = s[n];
        ++n;
    }
    return n;
}

}  // namespace Kelvo::xml::detail
