/*
 * Keeps one process-wide map from module address, 16-bit id and type text to a view of the
 * caller's bytes. Registering, removing and finding build the same key and take the same lock, so
 * several threads may call them at once. The lock covers the map alone, so a span that was handed
 * out depends on the registrant's memory, even after its entry is replaced or removed.
 */
#include "platform/resources/module_resources.h"

#include <map>
#include <mutex>
#include <string>
#include <tuple>

namespace zav::platform {
namespace {

using key = std::tuple<const void*, std::uint16_t, std::wstring>;

struct registry {
    std::mutex lock;
    std::map<key, std::span<const std::byte>> entries;
};

registry& the_registry()
{
    // Built on first use, so a library that registers from a static initialiser finds the map
    // ready.
    static registry r;
    return r;
}

}  // namespace

void register_module_resource(const void* module, unsigned long id, const wchar_t* type, const void* data,
                              std::size_t size)
{
    if (type == nullptr) return;
    registry& r = the_registry();
    std::lock_guard guard(r.lock);
    // Id 0x10007 lands on the same entry as id 7. Null data is stored as an empty span whatever
    // size says, which a reader sees just like an unknown key.
    r.entries[key{module, static_cast<std::uint16_t>(id), type}] =
        std::span<const std::byte>(static_cast<const std::byte*>(data), data == nullptr ? 0 : size);
}

void unregister_module_resource(const void* module, unsigned long id, const wchar_t* type)
{
    if (type == nullptr) return;
    registry& r = the_registry();
    std::lock_guard guard(r.lock);
    r.entries.erase(key{module, static_cast<std::uint16_t>(id), type});
}

std::span<const std::byte> find_module_resource(const void* module, unsigned long id, const wchar_t* type)
{
    if (type == nullptr) return {};
    registry& r = the_registry();
    std::lock_guard guard(r.lock);
    const auto it = r.entries.find(key{module, static_cast<std::uint16_t>(id), type});
    return it == r.entries.end() ? std::span<const std::byte>{} : it->second;
}

}  // namespace zav::platform
