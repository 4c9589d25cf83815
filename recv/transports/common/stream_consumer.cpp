#include "recv/transports/common/stream_consumer.h"

namespace ZAV_multicast::receive {

bool append_all(buffer_destination_t& consumer, const void* data, std::uint64_t count)
{
    // A consumer may take a piece in parts; it is never asked for more than it
    // has left. Repeated zero answers mean it will take nothing more.
    constexpr int max_idle_calls = 16;
    const auto* bytes = static_cast<const unsigned char*>(data);
    int idle = 0;
    while (count > 0) {
        std::uint64_t taken = consumer.append(bytes, count);
        if (taken > count)
            taken = count;
        if (taken == 0) {
            if (++idle >= max_idle_calls)
                return false;
            continue;
        }
        idle = 0;
        bytes += taken;
        count -= taken;
    }
    return true;
}

}  // namespace ZAV_multicast::receive
