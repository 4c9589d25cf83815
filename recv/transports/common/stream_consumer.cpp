#include "recv/transports/common/stream_consumer.h"

namespace ZAV_multicast::receive {

namespace {

// A consumer may take a piece in parts; it is never asked for more than it
// has left. Repeated zero answers mean it will take nothing more.
template <class Take>
bool offer_all(Take take, const void* data, std::uint64_t count)
{
    constexpr int max_idle_calls = 16;
    const auto* bytes = static_cast<const unsigned char*>(data);
    int idle = 0;
    while (count > 0) {
        std::uint64_t taken = take(bytes, count);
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

}  // namespace

bool append_all(buffer_destination_t& consumer, const void* data, std::uint64_t count)
{
    return offer_all([&](const void* d, std::uint64_t n) { return consumer.append(d, n); }, data, count);
}

bool gather_all(gathering_destination_t& consumer, const void* data, std::uint64_t count)
{
    return offer_all([&](const void* d, std::uint64_t n) { return consumer.gather(d, n); }, data, count);
}

}  // namespace ZAV_multicast::receive
