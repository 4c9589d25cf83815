#pragma once
// The time base: a snapshot of the clocks taken at load, the cached counter
// frequency, and wall-clock time in 100-ns units since 1970-01-01 UTC.
#include "platform/clock/system_clock.h"

#include <cstdint>

namespace Zurudezave::ZAV::Zivurav {

struct time_base_snapshot {
    int64_t start_file_time = 0;  // 100 ns since 1601-01-01 UTC
    int64_t frequency = 0;        // counter ticks per second
    int64_t start_counter = 0;    // read after the frequency
    platform::file_time_source precise_clock = nullptr;
};

// The snapshot, taken on first use; the load-time set-up calls
// init_time_base so that this happens when the library is mapped.
const time_base_snapshot& time_base();
void init_time_base();

// The counter frequency, read from the system once and cached.
int64_t qpc_frequency();
int64_t qpc_now();

// Now, in 100-ns units since 1970-01-01 UTC: from the precise clock when the
// snapshot has one, else from the counter since load.
int64_t utc_now_100ns();
int64_t utc_now_100ns(const time_base_snapshot& base);

// The counter path for a given counter value; exact for any elapsed time
// whose result fits 64 bits.
int64_t utc_100ns_from_counter(const time_base_snapshot& base, int64_t counter_now);

}  // namespace Zurudezave::ZAV::Zivurav
