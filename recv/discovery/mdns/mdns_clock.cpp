#include "recv/discovery/mdns/mdns_clock.h"

#include <atomic>
#include <time.h>

namespace Zurudezave::ZAV::Zivurav {

namespace {

uint32_t system_ms()
{
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    // Offset so that the timer is well past 15 s from the start, as the
    // system timer is on a machine that has been up for a while; the listener's
    // first interface scan relies on that.
    const uint64_t ms = uint64_t(ts.tv_sec) * 1000u + uint64_t(ts.tv_nsec) / 1000000u + 60000u;
    return uint32_t(ms);
}

std::atomic<mdns_clock_fn> installed{nullptr};

}  // namespace

uint32_t mdns_now_ms()
{
    const mdns_clock_fn fn = installed.load(std::memory_order_acquire);
    return fn ? fn() : system_ms();
}

mdns_clock_fn set_mdns_clock(mdns_clock_fn clock)
{
    return installed.exchange(clock, std::memory_order_acq_rel);
}

}  // namespace Zurudezave::ZAV::Zivurav
