/*
 * Picks the quality for the next picture from the sizes of those already coded.
 * set_target_frame_size lays five nested bands around the target, update compares each picture
 * with them and leaves its choice in pending_quality, and check_difference_size can raise the
 * quality when difference pictures stay small. The two share the raised flag:
 * check_difference_size sets or clears it, and a later update reacts less to an overshoot while it
 * is set.
 */
#include "codec/vantrel/frame/rate_control.h"

#include "codec/vantrel/frame/quantiser_tables.h"

#include <cstdint>

namespace vantrel {

namespace {

// Bands of targets near the 32-bit limit stay at the limit instead of wrapping.
std::int32_t band(double v) { return v >= 2147483647.0 ? INT32_MAX : v <= 0 ? 0 : std::int32_t(v); }

}  // namespace

void rate_control::set_target_frame_size(std::int32_t bytes_per_frame, bool single_picture)
{
    target = single_picture ? bytes_per_frame : bytes_per_frame / 2;
    double u = target * 1.1;
    double l = target * 0.9;
    upper[0] = band(u);
    lower[0] = band(l);
    // The first band is 10% either side, and each further one widens the last by a factor: a
    // target of 100000 has upper limits near 110000, 132000, 158400 and so on, lower ones near
    // 90000, 72000, 57600.
    for (int k = 1; k < 5; ++k) {
        u *= 1.2;
        l *= 0.8;
        upper[k] = band(u);
        lower[k] = band(l);
    }
    size_count = 0;
}

void rate_control::update(std::int32_t size, int quality, bool code_delta, std::uint16_t& reset_requested)
{
    const int q = quality;
    size_history[size_count % 4] = size;
    ++size_count;
    std::int64_t avg = size;
    // Until four sizes are in, the average is just the current size.
    if (size_count >= 4) {
        std::int64_t sum = 0;
        for (auto v : size_history) sum += v;
        avg = sum / 4;
    }
    if (target != 0) {
        if (size > upper[0] || size < lower[0]) {
            // Widest band first, so n is the number of limits passed and the size of the quality
            // step. After a raise from difference pictures, passing one or two upper limits
            // changes nothing and passing more steps down by n - 1.
            for (int n = 5; n >= 1; --n) {
                if (size > upper[n - 1]) {
                    if (!raised) {
                        pending_quality = q - n;
                        break;
                    }
                    if (n > 2) {
                        pending_quality = q - n + 1;
                        break;
                    }
                }
                // A raise that would reach 98 is retried with a smaller n: at quality 95, n = 2 is
                // the largest allowed and gives 97.
                if (!code_delta && size < lower[n - 1] && q + n < 98) {
                    pending_quality = q + n;
                    break;
                }
            }
        } else if (size > target && avg > target) {
            pending_quality = q - 1;
        } else if (size < target && avg < target) {
            pending_quality = q + 1;
        }
    }
    if (peak == 0) {
        peak = size;
    } else if (size > peak) {
        // In reference mode the old peak stays, so later pictures above it ask for a reset again.
        if (code_delta)
            reset_requested = 1;
        else
            peak = size;
        refresh_countdown = 5;
    }
    const int v = pending_quality;
    if (v >= 51) {
        const int e = representable_quality(v);
        // Rounding must not undo a step: from 90, a raise to 91 would round back to 90, so 92 is
        // asked for instead.
        if (e != v) {
            if (v < q && e > v)
                pending_quality = v - 1;
            else if (v > q && e < v && v < 99)
                pending_quality = v + 1;
        }
    }
}

void rate_control::check_difference_size(std::int32_t field0_end, int quality, bool code_delta)
{
    raised = false;
    if (lower[0] == 0) return;
    // A whole picture breaks the run, so four difference pictures in a row are needed before a
    // raise.
    if (!code_delta) {
        delta_count = 0;
        return;
    }
    delta_history[delta_count % 4] = field0_end;
    ++delta_count;
    std::int64_t sum = 0;
    for (auto v : delta_history) sum += v;
    // The sum of the four sizes, not their average, must be below the lower limit.
    if (quality < 98 && delta_count >= 4 && sum < lower[0]) {
        raised = true;
        pending_quality = quality + 1;
    }
}

}  // namespace vantrel
