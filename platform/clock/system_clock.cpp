/*
 * Reads the realtime and monotonic clocks and returns both as counts of 100 ns. system_file_time()
 * and the source pointer lead to the same function, so they agree.
 */
#include "platform/clock/system_clock.h"

#include <ctime>

namespace platform {

namespace {

// Seconds from 1601-01-01 to 1970-01-01.
constexpr int64_t epoch_seconds_1601_to_1970 = file_time_epoch_offset / 10'000'000;

timespec read(clockid_t id)
{
    timespec ts{};
    clock_gettime(id, &ts);
    return ts;
}

int64_t precise_file_time()
{
    const timespec ts = read(CLOCK_REALTIME);
    // The offset is 11644473600 seconds. The division drops the remainder, so 250 ns count as 2
    // units.
    return (int64_t(ts.tv_sec) + epoch_seconds_1601_to_1970) * 10'000'000 + ts.tv_nsec / 100;
}

}  // namespace

int64_t system_file_time() { return precise_file_time(); }

int64_t performance_counter()
{
    const timespec ts = read(CLOCK_MONOTONIC);
    return int64_t(ts.tv_sec) * 10'000'000 + ts.tv_nsec / 100;
}

int64_t performance_frequency() { return 10'000'000; }

file_time_source precise_file_time_source() { return &precise_file_time; }

}  // namespace platform
