#pragma once
// The clock every time the tests measure is read from: monotonic, signed
// nanoseconds. Tests of the dialog and of the tests replace it with a clock
// of their own so that minute-long runs take no time.
#include <cstdint>

namespace latency_app {

using monotonic_clock_source = int64_t (*)();

int64_t monotonic_now_ns();

// Replaces the clock for the whole process; null restores the system clock.
// Call it before any test object exists.
void set_monotonic_clock(monotonic_clock_source source);

}  // namespace latency_app
