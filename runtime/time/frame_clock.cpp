#include "runtime/time/frame_clock.h"

#include "runtime/time/time_base.h"

#include <algorithm>
#include <cmath>

namespace Zurudezave::ZAV::Zivurav {

frame_clock::frame_clock(double rate_offset_ms) : rate_offset(rate_offset_ms)
{
    // The clock second in microseconds.
    const int32_t m = int32_t(std::llround(1'000'000.0 - 1'000.0 * rate_offset_ms));
    const int32_t frequency = int32_t(qpc_frequency());
    period = int32_t((int64_t(m) * frequency + 500'000) / 1'000'000);
}

int64_t frame_clock::advance(uint32_t a, uint32_t b) { return advance_at(qpc_now(), a, b); }

int64_t frame_clock::advance_at(int64_t now, uint32_t a, uint32_t b)
{
    const uint32_t d = std::max(b, 1u);
    const uint32_t m = std::min(a, d);
    const int64_t t = std::max(now, next);
    // Both factors widened first: a 32-bit period times a 32-bit share fits
    // 64 bits, but not 32.
    next = t + (int64_t(period) * int64_t(m) + int64_t(d / 2)) / int64_t(d);
    return t;
}

}  // namespace Zurudezave::ZAV::Zivurav
