/*
 * Builds the names under which processes find each other's shared objects, converts them to UTF-8
 * for the platform, and orders them as UTF-16. Most names start with the library identifier, so
 * processes with different identifiers don't meet; the process wake and trigger counter names
 * leave it out.
 */
#include "kelvo/ipc/object_names.h"

#include "kelvo/ipc/library_identifier.h"
#include "platform/text/code_page.h"

#include <cwchar>

namespace Kelvo::Zuzuzerodured3::implementation {

namespace {

std::wstring numbered(const wchar_t* prefix, uint32_t number)
{
    // Always eight upper-case digits: 0x1F becomes "0000001F".
    wchar_t digits[16];
    std::swprintf(digits, 16, L"%08X", unsigned(number));
    return library_identifier() + prefix + digits;
}

// The UTF-16 code unit at position k of a character's encoding.
uint16_t unit(char32_t c, int k)
{
    if (c < 0x10000) return uint16_t(c);
    // U+1F600 less 0x10000 is 0xF600: the top bits 0x3D give 0xD83D for k = 0, the low ten bits
    // 0x200 give 0xDE00 for k = 1. Below 0x10000, k has no effect.
    c -= 0x10000;
    return k == 0 ? uint16_t(0xD800 | (c >> 10)) : uint16_t(0xDC00 | (c & 0x3FF));
}

}  // namespace

std::wstring memory_block_name(uint32_t id) { return numbered(L"TXKC3_mmp_", id); }
std::wstring memory_block_lock_name(uint32_t id) { return numbered(L"TXKC3_met_", id); }
std::wstring server_block_name(const std::wstring& q) { return library_identifier() + L"TXKC3_mmp_" + q; }
std::wstring slot_freed_name(const std::wstring& q) { return library_identifier() + L"TXKC3_evt1_" + q; }
std::wstring message_posted_name(const std::wstring& q) { return library_identifier() + L"TXKC3_evt2_" + q; }
std::wstring alive_name(const std::wstring& q) { return library_identifier() + L"TXKC3_alv_" + q; }
std::wstring trigger_name(uint32_t id) { return numbered(L"TXKC3_tgr_", id); }

std::wstring process_wake_name(uint32_t process_id)
{
    wchar_t text[32];
    // The prefix already ends in an underscore and the format adds another. Id 0x1A2B gives
    // "TXKC3_prcs__" followed by four spaces and "1A2B".
    std::swprintf(text, 32, L"%ls_%8X", L"TXKC3_prcs_", unsigned(process_id));
    return text;
}

std::wstring trigger_counter_name() { return L"TXKC3_kc3"; }

std::string kernel_name(const std::wstring& name)
{
    std::string out;
    for (wchar_t c : name) {
        char32_t u = char32_t(c);
        // Surrogates and values above U+10FFFF have no valid UTF-8 form, so each becomes the
        // replacement character.
        if (u > 0x10FFFF || (u >= 0xD800 && u < 0xE000)) u = 0xFFFD;
        zav::platform::append_utf8(out, u);
    }
    return out;
}

int compare_utf16(const std::wstring& a, const std::wstring& b)
{
    // Walk both as code units; a character above U+FFFF becomes a pair.
    size_t i = 0, j = 0;
    // ki and kj tell which half of a pair comes next. This order differs from code point order:
    // U+1F600 starts with 0xD83D and so sorts before U+FFFD.
    int ki = 0, kj = 0;
    for (;;) {
        // A name that is a prefix of the other sorts first.
        if (i == a.size()) return j == b.size() ? 0 : -1;
        if (j == b.size()) return 1;
        const char32_t ca = char32_t(a[i]), cb = char32_t(b[j]);
        const uint16_t ua = unit(ca, ki), ub = unit(cb, kj);
        if (ua != ub) return ua < ub ? -1 : 1;
        // The index stays on a character above U+FFFF until its second half has been compared.
        if (ca >= 0x10000 && ki == 0) ki = 1; else { ++i; ki = 0; }
        if (cb >= 0x10000 && kj == 0) kj = 1; else { ++j; kj = 0; }
    }
}

}  // namespace Kelvo::Zuzuzerodured3::implementation
