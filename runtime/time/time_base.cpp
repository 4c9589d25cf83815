/*
 * Turns platform clock readings into UTC time. The first use of time_base fixes one snapshot;
 * utc_now_100ns then asks its precise clock or, when that is null, adds the scaled counter ticks
 * since the snapshot to the snapshot's file time. The frequency has a cache of its own, so it can
 * be had without taking a snapshot.
 */
#include "runtime/time/time_base.h"

#include <atomic>

namespace Zurudezave::ZAV::Zivurav {

namespace {

// 0 means not read yet. Threads that meet it together may each ask the platform; relaxed order is
// enough because the value guards no other data.
constinit std::atomic<int64_t> frequency_cache{0};

time_base_snapshot take_snapshot()
{
    time_base_snapshot s;
    s.start_file_time = platform::system_file_time();
    s.frequency = qpc_frequency();
    s.start_counter = platform::performance_counter();
    s.precise_clock = platform::precise_file_time_source();
    return s;
}

}  // namespace

const time_base_snapshot& time_base()
{
    static const time_base_snapshot snapshot = take_snapshot();
    return snapshot;
}

void init_time_base() { (void)time_base(); }

int64_t qpc_frequency()
{
    int64_t f = frequency_cache.load(std::memory_order_relaxed);
    if (f == 0) {
        f = platform::performance_frequency();
        frequency_cache.store(f, std::memory_order_relaxed);
    }
    return f;
}

int64_t qpc_now() { return platform::performance_counter(); }

int64_t utc_100ns_from_counter(const time_base_snapshot& base, int64_t counter_now)
{
    // Whole seconds and the remainder are scaled apart: scaling the elapsed
    // ticks in one go leaves 64 bits after about a day at 10 MHz.
    const int64_t elapsed = counter_now - base.start_counter;
    // At 3,579,545 Hz, 7,159,091 ticks are 2 whole seconds and 1 tick, which gives 20,000,000 + 2
    // units. The frequency must not be 0.
    const int64_t whole = elapsed / base.frequency;
    const int64_t rest = elapsed % base.frequency;
    const int64_t ticks = whole * 10'000'000 + int64_t(__int128(rest) * 10'000'000 / base.frequency);
    return ticks + base.start_file_time - platform::file_time_epoch_offset;
}

int64_t utc_now_100ns(const time_base_snapshot& base)
{
    if (base.precise_clock) return base.precise_clock() - platform::file_time_epoch_offset;
    return utc_100ns_from_counter(base, qpc_now());
}

int64_t utc_now_100ns() { return utc_now_100ns(time_base()); }

}  // namespace Zurudezave::ZAV::Zivurav
