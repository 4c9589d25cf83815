/*
 * Keeps one process-wide pointer to the facility in force and falls back to a built-in one whose
 * create calls all give null. Installing swaps the pointer atomically, and a null pointer stands
 * for the built-in object.
 */
#include "platform/directshow/directshow.h"

#include <atomic>
#include <cstdio>

namespace platform::directshow {

namespace {

// No filter-graph framework on this system: nothing can be created.
class absent_facility final : public facility {
public:
    graph_ref create_filter_graph(const guid&) override { return {}; }
    filter_ref create_filter(const guid&) override { return {}; }
    filter_ref create_source_filter(const guid&, std::shared_ptr<source_pin_handler>) override { return {}; }
    filter_ref create_renderer_filter(const guid&, std::shared_ptr<renderer_handler>) override { return {}; }
};

absent_facility absent;
std::atomic<facility*> installed{nullptr};

}  // namespace

std::string guid_text(const guid& id)
{
    // Room for 32 digits, 4 hyphens, 2 braces and the terminating zero: 39.
    char text[39];
    std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", unsigned(id.data1),
                  unsigned(id.data2), unsigned(id.data3), id.data4[0], id.data4[1], id.data4[2], id.data4[3],
                  id.data4[4], id.data4[5], id.data4[6], id.data4[7]);
    return text;
}

facility& current_facility()
{
    facility* f = installed.load(std::memory_order_acquire);
    return f ? *f : absent;
}

facility* install_facility(facility* replacement)
{
    // Pairs with the acquire load in current_facility, so a thread that sees the new pointer also
    // sees the object behind it. Only the pointer is kept: the caller's object must live as long
    // as it is installed.
    facility* previous = installed.exchange(replacement, std::memory_order_acq_rel);
    return previous ? previous : &absent;
}

}  // namespace platform::directshow
