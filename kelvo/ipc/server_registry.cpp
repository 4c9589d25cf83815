/*
 * Finds or creates the server for a queue name in a sorted list guarded by a shared mutex. Lookups
 * share the lock; only creating a server takes it exclusively.
 */
#include "kelvo/ipc/server_registry.h"

#include "kelvo/ipc/object_names.h"
#include "kelvo/ipc/server.h"

#include <mutex>

namespace Kelvo::Zuzuzerodured3::implementation {

// Drops just the registry's own references; a server that others still hold lives on.
server_registry::~server_registry()
{
    std::unique_lock<std::shared_mutex> lock(m_lock);
    for (server* s : m_servers) s->release();
    m_servers.clear();
}

size_t server_registry::lower_bound(const std::wstring& name, bool& found) const
{
    size_t lo = 0, hi = m_servers.size();
    while (lo < hi) {
        const size_t mid = (lo + hi) / 2;
        if (compare_utf16(m_servers[mid]->name(), name) < 0) lo = mid + 1; else hi = mid;
    }
    found = lo < m_servers.size() && compare_utf16(m_servers[lo]->name(), name) == 0;
    return lo;
}

server* server_registry::get(const wchar_t* name)
{
    const std::wstring key = name ? name : L"";
    bool found = false;
    {
        std::shared_lock<std::shared_mutex> lock(m_lock);
        const size_t at = lower_bound(key, found);
        if (found) {
            m_servers[at]->addref();
            return m_servers[at];
        }
    }
    std::unique_lock<std::shared_mutex> lock(m_lock);
    // Searched again because another thread may have inserted this name, or shifted the position,
    // between the two locks.
    const size_t at = lower_bound(key, found);
    if (found) {
        m_servers[at]->addref();
        return m_servers[at];
    }
    auto* s = new server(key.c_str());
    if (s->error()) {
        s->release();
        return nullptr;
    }
    m_servers.insert(m_servers.begin() + ptrdiff_t(at), s);
    // The new server's initial reference stays with the registry; this second one is the caller's.
    s->addref();
    return s;
}

}  // namespace Kelvo::Zuzuzerodured3::implementation
