/*
 * Converts between UTF-8 bytes, UTF-16LE bytes and wide strings with one code point per element,
 * which needs a 32-bit wchar_t. Decoding UTF-8 replaces bad input and carries on, whereas the two
 * functions returning bool stop at the first value they reject and leave the part already
 * converted in the output.
 */
#include "kelvo/xml/wide_text.h"

#include "platform/text/code_page.h"

#include <cstdint>

namespace Kelvo::xml::detail {
namespace {

bool is_scalar(std::uint32_t cp) { return cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF); }

}  // namespace

void append_utf8_as_wide(std::wstring& out, std::string_view s)
{
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const std::size_t n = s.size();
    std::size_t i = 0;
    while (i < n) {
        const unsigned c = p[i];
        if (c < 0x80) {
            out.push_back(static_cast<wchar_t>(c));
            ++i;
            continue;
        }
        // A stray continuation byte (0x80 to 0xBF) gets -1 and so fails below. For E2 82 AC extra
        // is 2 and cp grows from 0x2 through 0x82 to 0x20AC.
        int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : -1;
        std::uint32_t cp = extra == 3 ? (c & 0x07) : extra == 2 ? (c & 0x0F) : (c & 0x1F);
        // The length test comes before the loop, so a sequence cut off by the end of the input is
        // never read past it.
        bool ok = extra > 0 && c < 0xF5 && n - i > static_cast<std::size_t>(extra);
        for (int k = 1; ok && k <= extra; ++k) {
            const unsigned t = p[i + k];
            ok = (t & 0xC0) == 0x80;
            cp = (cp << 6) | (t & 0x3F);
        }
        // Rejects overlong forms: C0 80 would decode to 0, below the 0x80 that two bytes must
        // reach.
        const std::uint32_t least = extra == 1 ? 0x80 : extra == 2 ? 0x800 : 0x10000;
        if (ok && cp >= least && is_scalar(cp)) {
            out.push_back(static_cast<wchar_t>(cp));
            i += static_cast<std::size_t>(extra) + 1;
        } else {
            out.push_back(static_cast<wchar_t>(0xFFFD));
            // Skips one byte only, so valid text after a broken lead survives: E2 41 gives U+FFFD
            // and then A.
            ++i;
        }
    }
}

std::wstring utf8_to_wide(std::string_view s)
{
    std::wstring out;
    out.reserve(s.size());
    append_utf8_as_wide(out, s);
    return out;
}

bool wide_to_utf8(std::wstring_view w, std::string& out, bool strict)
{
    out.clear();
    out.reserve(w.size());
    for (const wchar_t ch : w) {
        auto cp = static_cast<std::uint32_t>(ch);
        if (!is_scalar(cp)) {
            if (strict) return false;
            cp = 0xFFFD;
        }
        zav::platform::append_utf8(out, cp);
    }
    return true;
}

void wide_to_utf16le(std::wstring_view w, std::string& out)
{
    out.clear();
    out.reserve(w.size() * 2);
    auto unit = [&](std::uint32_t u) {
        out.push_back(static_cast<char>(u & 0xFF));
        out.push_back(static_cast<char>(u >> 8));
    };
    for (const wchar_t ch : w) {
        auto cp = static_cast<std::uint32_t>(ch);
        if (cp > 0x10FFFF) cp = 0xFFFD;
        if (cp >= 0x10000) {
            // U+1F600 leaves 0xF600 here, whose upper and lower ten bits make D83D and DE00.
            cp -= 0x10000;
            unit(0xD800 | (cp >> 10));
            unit(0xDC00 | (cp & 0x3FF));
        } else {
            unit(cp);
        }
    }
}

bool utf16le_to_wide(const unsigned char* p, std::size_t units, std::wstring& out)
{
    out.clear();
    out.reserve(units);
    for (std::size_t i = 0; i < units; ++i) {
        const std::uint32_t u = p[2 * i] | (std::uint32_t(p[2 * i + 1]) << 8);
        if (u >= 0xD800 && u <= 0xDBFF) {
            // A high surrogate in the last unit has to fail before the next two bytes are read.
            if (i + 1 >= units) return false;
            const std::uint32_t v = p[2 * i + 2] | (std::uint32_t(p[2 * i + 3]) << 8);
            if (v < 0xDC00 || v > 0xDFFF) return false;
            out.push_back(static_cast<wchar_t>(0x10000 + ((u - 0xD800) << 10) + (v - 0xDC00)));
            ++i;
        } else if (u >= 0xDC00 && u <= 0xDFFF) {
            return false;
        } else {
            out.push_back(static_cast<wchar_t>(u));
        }
    }
    return true;
}

}  // namespace Kelvo::xml::detail
