#pragma once
// The frame synchroniser's pacing clock: a clock second made shorter than a
// real one by a rate offset, counted in performance-counter ticks.
#include <cstdint>

namespace Zurudezave::ZAV::Zivurav {

struct frame_clock {
    int32_t period = 0;       // counter ticks per clock second
    int64_t next = 0;         // counter time when the next frame is due
    double rate_offset = 0;   // ms by which a clock second is shorter than a second

    explicit frame_clock(double rate_offset_ms);

    // Returns the later of now and the due time, and moves the due time on
    // by min(a, b) / b of a clock second (b of 0 counts as 1).
    int64_t advance(uint32_t a, uint32_t b);
    // The same with a given counter time in place of now.
    int64_t advance_at(int64_t now, uint32_t a, uint32_t b);
};

}  // namespace Zurudezave::ZAV::Zivurav
