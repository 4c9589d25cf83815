// The find library's six exports. Nothing throws across them: a failure
// gives the null or empty result of the call.
#include "include/zav_find.h"

#include "find/mdns_listener_plugin.h"
#include "find/source_list.h"
#include "runtime/config/configuration.h"

#include <memory>

using Zurudezave::ZAV::Find::mdns_listener_plugin;

namespace {

// Gives C callers a finder as an opaque handle, which is just the address of a heap-allocated
// mdns_listener_plugin cast to another type. Create makes that object, the calls in between cast
// the handle back to reach it, and destroy deletes it, so a handle must not be used afterwards.
mdns_listener_plugin* finder_of(ZAV_find_instance handle) { return reinterpret_cast<mdns_listener_plugin*>(handle); }

}  // namespace

extern "C" {

bool ZAV_find_is_supported_CPU(void) { return true; }

ZAV_find_instance ZAV_find_create(const ZAV_find_create_settings* settings)
{
    // A null settings pointer is replaced by this value-initialised struct, which lives until the
    // return, so the code below reads s without testing again.
    const ZAV_find_create_settings none{};
    const ZAV_find_create_settings& s = settings ? *settings : none;
    try {
        std::shared_ptr<Zurudezave::ZAV::Config::configuration> config =
            Zurudezave::ZAV::Config::configuration::from_json(s.config_json);
        auto* finder =
            new mdns_listener_plugin(std::move(config), s.local_filter, s.groups, s.extra_addresses, s.discovery_servers);
        return reinterpret_cast<ZAV_find_instance>(finder);
    } catch (...) {
        return nullptr;
    }
}

// A null handle casts to a null pointer, and deleting that does nothing.
void ZAV_find_destroy(ZAV_find_instance finder) { delete finder_of(finder); }

ZAV_find_update_event* ZAV_find_get_update_HANDLE(ZAV_find_instance finder)
{
    return finder ? finder_of(finder)->event().handle() : nullptr;
}

const ZAV_source* ZAV_find_get_sources(ZAV_find_instance finder, uint32_t* count)
{
    // The count is zeroed before the handle is tested, so a null finder still leaves the caller a
    // count of 0.
    if (!count) return nullptr;
    *count = 0;
    if (!finder) return nullptr;
    try {
        return Zurudezave::ZAV::Find::assemble_sources(*finder_of(finder), count);
    } catch (...) {
        *count = 0;
        return nullptr;
    }
}

void ZAV_find_free_sources(ZAV_find_instance, const ZAV_source* sources)
{
    // The handle is ignored; the array pointer alone goes to free_sources.
    Zurudezave::ZAV::Find::free_sources(sources);
}

}  // extern "C"
