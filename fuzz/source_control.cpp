// The source's steering texts as the receiver reads them: the multicast
// group list and the failover and routing targets. The first byte picks the
// reader.
#include "recv/receiver/source_control.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

using namespace Zurudezave::ZAV::Zivurav;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (size == 0) return 0;
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    switch (data[0] % 3) {
    case 0:
        if (const auto streams = multicast_streams_of(text))
            for (const multicast_stream& s : *streams)
                if (s.id.empty() || s.id.size() > text.size()) __builtin_trap();
        break;
    case 1: multicast_endpoint_of(text); break;
    default:
        if (const auto target = steering_target_of(text, data[0] % 16))
            if (target->name.size() > text.size() || target->ip.size() > text.size()) __builtin_trap();
        break;
    }
    return 0;
}
