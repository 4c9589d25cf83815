#include "runtime/util/text_conversion.h"

#include <cstring>

namespace Zurudezave::ZAV::Zivurav {

namespace {

constexpr char32_t replacement = 0xFFFD;

void append_utf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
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

bool is_high_surrogate(char32_t c)
{
    return c >= 0xD800 && c <= 0xDBFF;
}

bool is_low_surrogate(char32_t c)
{
    return c >= 0xDC00 && c <= 0xDFFF;
}

// Decodes UTF-8 as the Unicode standard advises: an ill-formed sequence is
// replaced by one U+FFFD per maximal part that could have begun a character,
// and decoding goes on at the first byte that does not belong to it.
std::wstring decode_utf8(const unsigned char* p, size_t size)
{
    std::wstring out;
    out.reserve(size);
    const unsigned char* const end = p + size;
    while (p < end) {
        const unsigned char lead = *p;
        if (lead < 0x80) {
            out += static_cast<wchar_t>(lead);
            ++p;
            continue;
        }
        int follow;
        char32_t c;
        unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
        if (lead >= 0xC2 && lead <= 0xDF) {
            follow = 1;
            c = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            follow = 2;
            c = lead & 0x0F;
            if (lead == 0xE0) low = 0xA0;   // overlong
            if (lead == 0xED) high = 0x9F;  // surrogates
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            follow = 3;
            c = lead & 0x07;
            if (lead == 0xF0) low = 0x90;   // overlong
            if (lead == 0xF4) high = 0x8F;  // past U+10FFFF
        } else {
            out += static_cast<wchar_t>(replacement);
            ++p;
            continue;
        }
        ++p;
        bool complete = true;
        for (int i = 0; i < follow; ++i, ++p) {
            const unsigned char lo = i == 0 ? low : 0x80;
            const unsigned char hi = i == 0 ? high : 0xBF;
            if (p == end || *p < lo || *p > hi) {
                complete = false;
                break;
            }
            c = (c << 6) | (*p & 0x3F);
        }
        out += static_cast<wchar_t>(complete ? c : replacement);
    }
    return out;
}

}  // namespace

std::string wstring_to_utf8(const wchar_t* text, bool /*ansi: the same UTF-8 here*/)
{
    std::string out;
    if (!text) return out;
    for (const wchar_t* p = text; *p; ++p) {
        char32_t c = static_cast<char32_t>(*p);
        if (is_high_surrogate(c) && is_low_surrogate(static_cast<char32_t>(p[1]))) {
            c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<char32_t>(p[1]) - 0xDC00);
            ++p;
        } else if (is_high_surrogate(c) || is_low_surrogate(c) || c > 0x10FFFF) {
            c = replacement;
        }
        append_utf8(out, c);
    }
    return out;
}

std::wstring utf8_to_wstring(const std::string& text, bool /*ansi: the same UTF-8 here*/)
{
    return decode_utf8(reinterpret_cast<const unsigned char*>(text.data()), text.size());
}

std::wstring utf8_to_wstring(const char* text, bool /*ansi: the same UTF-8 here*/)
{
    if (!text) return {};
    return decode_utf8(reinterpret_cast<const unsigned char*>(text), std::strlen(text));
}

}  // namespace Zurudezave::ZAV::Zivurav
