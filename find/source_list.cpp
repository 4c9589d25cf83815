/*
 * Merges mDNS entries, plugin records, discovery-server records and configured applications into
 * one heap block for the caller, and frees such a block. The block is sized for the sum of all
 * four lists before filtering, so entries left out leave zeroed records at its end. The number
 * stored in the block is this capacity, while the caller's count covers only the records filled
 * in. Entries are copied as strings, so the plugin and server lists can be released before the
 * block is returned.
 */
#include "find/source_list.h"

#include "find/app_address.h"
#include "find/mdns_listener_plugin.h"
#include "runtime/util/natural_compare.h"

#include <strings.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace Zurudezave::ZAV::Find {

namespace {

// The count sits in the 4 bytes before the records; 4 more bytes lead the
// block so that the records, and the pointers in them, are 8-byte aligned.
constexpr size_t k_header = 8;

uint32_t& count_of(const ZAV_source* records)
{
    return *reinterpret_cast<uint32_t*>(reinterpret_cast<uintptr_t>(records) - sizeof(uint32_t));
}

void* block_of(const ZAV_source* records)
{
    return reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(records) - k_header);
}

// Fills records in order; false once a copy could not be made.
struct appender {
    ZAV_source* records;
    uint32_t used = 0;
    bool ok = true;

    // Makes no bounds check: assemble_sources adds at most one record per entry it counted into
    // the capacity.
    void add(const char* name, const char* address, uint32_t kind)
    {
        if (!ok) return;
        ZAV_source& r = records[used++];
        r.name = ::strdup(name ? name : "");
        r.address = ::strdup(address ? address : "");
        r.kind = kind;
        ok = r.name && r.address;
    }
    bool has_name(const char* name) const
    {
        for (uint32_t i = 0; i < used; ++i)
            if (::strcasecmp(records[i].name, name) == 0) return true;
        return false;
    }
};

uint32_t mdns_kind(const Zivurav::source_entry& e)
{
    // The order matters when both flags are set: such an entry is kind 3, not 2.
    if (e.routing_server) return 3;
    if (e.routing) return 2;
    return 0;
}

}  // namespace

const ZAV_source* assemble_sources(mdns_listener_plugin& finder, uint32_t* count)
{
    *count = 0;
    std::vector<Zivurav::source_entry> found;
    finder.mdns().get_sources(found);  // a sorted copy made under the listener's lock

    auto* plugins = finder.plugin_find();
    uint32_t plugin_count = 0;
    const auto* plugin_records = plugins ? plugins->get_sources(&plugin_count) : nullptr;
    if (!plugin_records) plugin_count = 0;
    size_t server_count = 0;
    const auto* server_records = finder.servers().get_sources(&server_count);
    if (!server_records) server_count = 0;
    // Gives back only lists that were really obtained, and must run on every path out once they
    // are held.
    const auto give_back = [&] {
        if (plugin_records) plugins->release_sources();
        if (server_records) finder.servers().release();
    };

    const Config::config_entry_list& apps = finder.applications();
    const size_t n = found.size() + plugin_count + server_count + apps.size();
    // Nothing to list gives null, whereas a list whose entries are all filtered out still gives a
    // block, with count 0. The division checks the size without overflowing, since the product
    // below is computed before calloc sees it.
    if (n == 0 || n > (SIZE_MAX - k_header) / sizeof(ZAV_source) || n > UINT32_MAX) {
        give_back();
        return nullptr;
    }
    void* block = std::calloc(1, k_header + n * sizeof(ZAV_source));
    if (!block) {
        give_back();
        return nullptr;
    }
    appender out{reinterpret_cast<ZAV_source*>(static_cast<char*>(block) + k_header)};
    count_of(out.records) = uint32_t(n);

    for (size_t i = 0; i < found.size(); ++i) {
        const Zivurav::source_entry& e = found[i];
        if (!e.valid) continue;
        // Looks only at the entry before, so it relies on the sorted order to put names differing
        // only in case side by side.
        if (i > 0 && ::strcasecmp(e.name.c_str(), found[i - 1].name.c_str()) == 0) continue;
        if (!finder.matches(e.name.c_str())) continue;
        out.add(e.name.c_str(), e.connect_address.c_str(), mdns_kind(e));
    }
    for (uint32_t i = 0; i < plugin_count; ++i)
        if (finder.matches(plugin_records[i].name)) out.add(plugin_records[i].name, plugin_records[i].address, 1);
    for (size_t i = 0; i < server_count; ++i)
        if (finder.matches(server_records[i].name)) out.add(server_records[i].name, server_records[i].address, 1);
    // Not earlier: both loops above read the borrowed records. The applications belong to the
    // finder and need no release.
    give_back();
    for (const Config::config_entry& app : apps) {
        const auto name = app.find("name");
        if (name == app.end()) continue;
        const char* text = name->second.c_str();
        // Applications yield to any source already added, and to an earlier application: after
        // "Studio Tool", "studio tool" is dropped.
        if (!finder.matches(text) || out.has_name(text)) continue;
        std::string address;
        // An exception leaving here would leak the block, so it becomes a failed list instead.
        try {
            address = app_address(name->second);
        } catch (...) {
            out.ok = false;
            break;
        }
        out.add(text, address.c_str(), 4);
    }

    if (!out.ok) {
        free_sources(out.records);
        return nullptr;
    }
    // Sorts only the filled records, as the rest have null names. Being stable, it keeps an mDNS
    // source ahead of a server's source of the same name; "Cam 2" comes before "Cam 10".
    std::stable_sort(out.records, out.records + out.used, [](const ZAV_source& a, const ZAV_source& b) {
        return Zivurav::natural_compare_nocase(a.name, b.name) < 0;
    });
    *count = out.used;
    return out.records;
}

void free_sources(const ZAV_source* sources)
{
    if (!sources) return;
    // This is the capacity, so the loop also passes unfilled records, whose null pointers free
    // ignores.
    const uint32_t n = count_of(sources);
    for (uint32_t i = 0; i < n; ++i) {
        std::free(const_cast<char*>(sources[i].name));
        std::free(const_cast<char*>(sources[i].address));
    }
    std::free(block_of(sources));
}

}  // namespace Zurudezave::ZAV::Find
