/*
 * Counts start-up and clean-up calls in two atomics; relaxed order is enough because they publish
 * no other data, though a reader may see the two counts from slightly different moments.
 */
#include "platform/sockets/socket_startup.h"

#include <atomic>

namespace platform {

namespace {
constinit std::atomic<uint64_t> startups{0};
constinit std::atomic<uint64_t> cleanups{0};
}  // namespace

int sockets_startup(uint16_t)
{
    startups.fetch_add(1, std::memory_order_relaxed);
    return 0;
}

int sockets_cleanup()
{
    cleanups.fetch_add(1, std::memory_order_relaxed);
    return 0;
}

sockets_call_counts sockets_calls()
{
    return {startups.load(std::memory_order_relaxed), cleanups.load(std::memory_order_relaxed)};
}

}  // namespace platform
