#pragma once
// Server objects of this process, sorted by queue name (UTF-16 code units).
// Each holds one reference the registry keeps until global_shutdown, so
// there is exactly one server per queue name in a process.
#include <shared_mutex>
#include <string>
#include <vector>

namespace Kelvo::Zuzuzerodured3::implementation {

class server;

class server_registry {
public:
    ~server_registry();
    server* get(const wchar_t* name);

private:
    // The position of the first server not before name, and whether it is name.
    size_t lower_bound(const std::wstring& name, bool& found) const;

    std::shared_mutex m_lock;
    std::vector<server*> m_servers;
};

}  // namespace Kelvo::Zuzuzerodured3::implementation
