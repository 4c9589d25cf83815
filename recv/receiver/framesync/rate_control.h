#pragma once
// The audio rate control: how far the converter's input rate is nudged so
// that the queued audio stays near its target. A queue above target reads
// the input slightly fast, one below it slightly slow; the cube keeps small
// errors from moving the rate at all.
namespace Zurudezave::ZAV::Zivurav::framesync {

struct rate_control_settings {
    double smoothing;   // weight of the previous smoothed error
    double gain;        // control gain
    double limit;       // largest correction either way
};

// Application-buffer mode and own-buffer mode.
inline constexpr rate_control_settings app_buffer_rate_control{0.99, 0.001, 0.0075};
inline constexpr rate_control_settings own_buffer_rate_control{0.9, 0.001, 0.01};

// Updates the smoothed error from the queued and target sample counts
// (target above 0) and returns the correction x: the input is then read as
// (1 + x) times its rate.
double rate_correction(const rate_control_settings& settings, double& smoothed_error, double queued, double target);

// (1 + x) times the rate, in single precision as the converter takes it.
float corrected_rate(double correction, int rate);

}  // namespace Zurudezave::ZAV::Zivurav::framesync
