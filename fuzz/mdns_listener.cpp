// The receiver's mDNS listener on arbitrary service responses: the record
// walk, the merge into its instance table (new, renamed and withdrawn
// instances, the table's byte bounds) and the TXT strings that make the
// published source list. The listener is rebuilt now and then so that its
// table is not only ever full. Its engine sends on loopback only.
#include "recv/discovery/mdns/mdns_engine.h"
#include "recv/discovery/mdns/mdns_listener.h"
#include "runtime/config/configuration.h"
#include "runtime/log/log.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

using namespace Zurudezave::ZAV::Zivurav;

namespace {

constexpr int inputs_per_listener = 256;

std::unique_ptr<mdns_listener>& current()
{
    static std::unique_ptr<mdns_listener> l;
    return l;
}

mdns_listener& listener()
{
    static int used = 0;
    auto& l = current();
    if (!l || ++used >= inputs_per_listener) {
        const bool first = !l;
        if (first) {
            // The listener's settings come from defaults alone: a site's
            // configuration file, registry or environment could name hosts
            // for it to reach, or groups that change what it keeps.
            namespace config = Zurudezave::ZAV::Config;
            config::configuration::load_global_from(
                {[](const char*) -> std::optional<std::string> { return std::nullopt; },
                 platform::registry::store("/nonexistent/zav-fuzz/registry"), {},
                 [](const std::string&, in_addr&) { return false; }});
        }
        l.reset();
        set_mdns_engine_sources([](std::vector<mdns_adapter>& out) { out.clear(); return true; },
                                [](uint32_t) { return false; });
        set_log_sink([](const char*) {});
        l = std::make_unique<mdns_listener>();
        used = 0;
        // Registered after the engine's own statics exist, so it runs
        // before they are destroyed: the engine stops while they are intact.
        if (first) std::atexit([] { current().reset(); });
    }
    return *l;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2) return 0;
    mdns_listener& l = listener();
    // The first byte picks the responder among a few addresses, so that
    // several nodes fill and merge; the rest is the datagram.
    mdns_message m;
    m.source = 0x0100000Au + (uint32_t(data[0] & 7) << 24);
    std::size_t bytes = m.byte_size();
    if (m.parse(data + 1, size - 1, bytes, max_message_bytes) == mdns_parse::refused) return 0;
    if (m.byte_size() > max_message_bytes) __builtin_trap();
    m.flags |= 0x8000;  // handled as a response whatever the header says
    l.on_message(&m);
    std::vector<source_entry> sources;
    l.get_sources(sources);
    if (l.largest_node_bytes() > mdns_listener::max_node_bytes || l.table_bytes() > mdns_listener::max_table_bytes)
        __builtin_trap();
    return 0;
}
