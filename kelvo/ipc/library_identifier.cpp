/*
 * Keeps one process-wide identifier string in a fixed buffer, with writes and copies serialized by
 * a mutex; a rejected identifier leaves the old one in place.
 */
#include "kelvo/ipc/library_identifier.h"

#include <cwchar>
#include <mutex>

namespace Kelvo::Zuzuzerodured3 {

namespace {

wchar_t g_identifier[library_identifier_capacity] = {};
std::mutex g_identifier_lock;

}  // namespace

bool set_library_identifier(const wchar_t* identifier)
{
    if (!identifier) identifier = L"";
    const std::size_t length = std::wcslen(identifier);
    // An equal length is refused too, since the terminator needs the last place.
    if (length >= library_identifier_capacity) return false;
    std::lock_guard<std::mutex> lock(g_identifier_lock);
    std::wmemcpy(g_identifier, identifier, length + 1);
    return true;
}

const wchar_t* p_get_library_identifier()
{
    return g_identifier;
}

namespace implementation {

std::wstring library_identifier()
{
    // Copied under the lock, so a concurrent set cannot leave a half-written text in the result.
    std::lock_guard<std::mutex> lock(g_identifier_lock);
    return std::wstring(g_identifier);
}

}  // namespace implementation

}  // namespace Kelvo::Zuzuzerodured3
