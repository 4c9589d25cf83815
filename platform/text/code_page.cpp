/*
 * Turns text of a named encoding into UTF-8 through iconv, and checks, writes and reads UTF-8 with
 * its own bit work. Wide text goes out one character at a time through append_utf8, which settles
 * values that have no UTF-8 form. In the other direction wide_from_utf8 looks only at sequence
 * lengths and continuation bytes; the overlong and surrogate rules are in is_valid_utf8.
 */
#include "platform/text/code_page.h"

#include <iconv.h>

#include <cerrno>
#include <cstdint>

namespace zav::platform {

std::optional<std::string> convert_to_utf8(std::string_view bytes, const char* encoding)
{
    if (encoding == nullptr) return std::nullopt;
    iconv_t cd = iconv_open("UTF-8", encoding);
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    std::string out;
    // Most texts are near their UTF-8 size; the loop grows the output when not.
    out.resize(bytes.size() + bytes.size() / 2 + 16);
    char* in_p = const_cast<char*>(bytes.data());
    std::size_t in_left = bytes.size();
    std::size_t used = 0;
    bool ok = true;
    for (;;) {
        // Taken anew in each round, because a resize may have moved the buffer; used marks where
        // the next output goes.
        char* out_p = out.data() + used;
        std::size_t out_left = out.size() - used;
        // Empty text arrives here with a null input, which makes iconv just reset its state, so
        // the result is an empty string and not a refusal.
        const std::size_t r = iconv(cd, in_left ? &in_p : nullptr, &in_left, &out_p, &out_left);
        used = out.size() - out_left;
        if (r != static_cast<std::size_t>(-1)) {
            if (in_left == 0) break;
            continue;
        }
        // iconv has already moved in_p and in_left past what it converted, so the next round goes
        // on from there. For 5000 Latin-1 bytes of 0xE9 the first size is 7516, and one doubling
        // to 15032 holds the 10000 needed.
        if (errno == E2BIG) {
            out.resize(out.size() * 2);
            continue;
        }
        ok = false;  // EILSEQ or EINVAL: bytes that are not text of that encoding
        break;
    }
    iconv_close(cd);
    if (!ok) return std::nullopt;
    out.resize(used);
    return out;
}

bool is_valid_utf8(std::string_view s)
{
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const std::size_t n = s.size();
    std::size_t i = 0;
    while (i < n) {
        const unsigned c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        int extra;
        std::uint32_t cp;
        // 0xC0 and 0xC1 could begin only overlong forms, and bytes from 0xF5 up only values past
        // U+10FFFF, so neither is taken as a lead byte.
        if (c >= 0xC2 && c <= 0xDF) {
            extra = 1;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        // n - i counts the lead byte too: E4 B8 at the end leaves 2 with extra 2, so it is refused
        // before p is read past the end.
        if (n - i <= static_cast<std::size_t>(extra)) return false;
        for (int k = 1; k <= extra; ++k) {
            const unsigned t = p[i + k];
            if ((t & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (t & 0x3F);
        }
        // Two-byte forms need no overlong test, as their lead starts at 0xC2, which gives at least
        // 0x80. ED A0 80 decodes to 0xD800 and is refused as a surrogate.
        if ((extra == 2 && cp < 0x800) || (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF)) ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += static_cast<std::size_t>(extra) + 1;
    }
    return true;
}

void append_utf8(std::string& out, std::uint32_t cp)
{
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        // U+00E9 gives 0xC0 | 3 and 0x80 | 0x29, the bytes C3 A9.
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

std::string utf8_from_wide(const wchar_t* text)
{
    std::string out;
    for (; text != nullptr && *text != 0; ++text) append_utf8(out, static_cast<std::uint32_t>(*text));
    return out;
}

std::wstring wide_from_utf8(std::string_view s)
{
    std::wstring out;
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        const int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
        // The shift leaves the lead byte's payload bits: 0x1F, 0x0F or 0x07 for one, two or three
        // further bytes.
        std::uint32_t v = extra == 0 ? c : (c & (0x3Fu >> extra));
        bool ok = i + static_cast<std::size_t>(extra) < s.size();
        for (int k = 1; ok && k <= extra; ++k) {
            const auto n = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
            ok = (n & 0xC0) == 0x80;
            v = (v << 6) | (n & 0x3Fu);
        }
        out.push_back(static_cast<wchar_t>(ok ? v : c));
        // After a failure only the lead byte is used up, and the bytes behind it are tried afresh
        // as possible leads.
        i += ok ? static_cast<std::size_t>(extra) + 1 : 1;
    }
    return out;
}

}  // namespace zav::platform
