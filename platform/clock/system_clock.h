#pragma once
// The clocks the time base reads: the system file time, the performance
// counter with its frequency, and the precise system clock.
#include <cstdint>

namespace platform {

// 100-ns units since 1970-01-01 and 1601-01-01 UTC differ by this much.
inline constexpr int64_t file_time_epoch_offset = 116'444'736'000'000'000;

// Wall-clock time in 100-ns units since 1601-01-01 UTC.
int64_t system_file_time();

// A monotonic counter and its ticks per second (10 MHz here).
int64_t performance_counter();
int64_t performance_frequency();

// The precise system clock, or null where the system lacks one. Here it is
// always present.
using file_time_source = int64_t (*)();
file_time_source precise_file_time_source();

}  // namespace platform
