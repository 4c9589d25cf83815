// A service-list document from a configured host: any text parses or fails,
// never crashes, and stays within the document's bounds.
#include "recv/discovery/tdns/service_list.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace Zurudezave::ZAV::Zivurav;
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto list = parse_service_list(asio::ip::make_address("192.0.2.1"), 5960, text.c_str());
    if (!list) return 0;
    if (list->size() > service_list_max_services) std::abort();
    for (const source_entry& e : *list)
        if (!e.valid || e.name.empty() || e.endpoint.port == 0 || e.groups.size() > service_list_max_groups ||
            e.extra_addresses.size() > service_list_max_addresses)
            std::abort();
    return 0;
}
