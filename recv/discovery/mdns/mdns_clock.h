#pragma once
// The discovery clock: milliseconds on a monotonic 32-bit timer that wraps
// about every 49.7 days, as the system timer does. Tests install a clock of
// their own so that long waits and expiry can be stepped through.
#include <cstdint>

namespace Zurudezave::ZAV::Zivurav {

using mdns_clock_fn = uint32_t (*)();

// Milliseconds of the installed clock (the monotonic system clock by default).
uint32_t mdns_now_ms();

// Installs a clock; null restores the system clock. Returns the previous one.
mdns_clock_fn set_mdns_clock(mdns_clock_fn clock);

}  // namespace Zurudezave::ZAV::Zivurav
