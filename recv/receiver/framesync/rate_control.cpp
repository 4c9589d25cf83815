/*
 * Smooths the queue's relative error across calls through the caller's smoothed_error, then turns
 * it into a clamped rate correction.
 */
#include "recv/receiver/framesync/rate_control.h"

#include <algorithm>

namespace Zurudezave::ZAV::Zivurav::framesync {

double rate_correction(const rate_control_settings& settings, double& smoothed_error, double queued, double target)
{
    const double r = (queued - target) / target;
    smoothed_error = (1.0 - settings.smoothing) * r + settings.smoothing * smoothed_error;
    const double e = smoothed_error;
    // An error of 0.5 gives 8 * 0.125 * gain, which is exactly the gain.
    const double x = 8.0 * e * e * e * settings.gain;
    return std::clamp(x, -settings.limit, settings.limit);
}

float corrected_rate(double correction, int rate) { return float(1.0 + correction) * float(rate); }

}  // namespace Zurudezave::ZAV::Zivurav::framesync
