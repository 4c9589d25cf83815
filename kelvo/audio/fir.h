#pragma once
// Linear-phase FIR filters: a response given as low, high or band pass (Hz
// and a sample rate) or as a custom gain curve is sampled at N frequencies
// from 0 to half the sample rate, solved for the cosine series that meets
// those gains exactly and laid out as 2N - 1 symmetric taps. history runs a
// filter over planar buffers channel by channel, carrying each channel's
// tail from call to call, so a stream comes out the same whatever its
// blocks' sizes.
#include <utility>
#include <vector>

#include "kelvo/audio/buffer.h"
#include "kelvo/audio/export.h"

namespace Kelvo::Zivid2::fir {

struct KELVO_ZIVID2_API low_pass {
    low_pass(double frequency, double sample_rate, int no_points)
        : frequency(frequency), sample_rate(sample_rate), no_points(no_points)
    {
    }
    double frequency;
    double sample_rate;
    int no_points;
};

struct KELVO_ZIVID2_API high_pass {
    high_pass(double frequency, double sample_rate, int no_points)
        : frequency(frequency), sample_rate(sample_rate), no_points(no_points)
    {
    }
    double frequency;
    double sample_rate;
    int no_points;
};

struct KELVO_ZIVID2_API band_pass {
    band_pass(double frequency_low, double frequency_high, double sample_rate, int no_points)
        : frequency_low(frequency_low), frequency_high(frequency_high), sample_rate(sample_rate), no_points(no_points)
    {
    }
    double frequency_low;
    double frequency_high;
    double sample_rate;
    int no_points;
};

// Derive and override gain to describe any response; the base passes everything.
struct KELVO_ZIVID2_API custom_pass {
    custom_pass(double frequency_scale, int no_points) : frequency_scale(frequency_scale), no_points(no_points) {}
    custom_pass(const custom_pass& other) = default;
    custom_pass& operator=(const custom_pass& other) = default;
    virtual ~custom_pass() = default;
    // Gain at frequency (radians per sample times frequency_scale).
    virtual double gain(double frequency) const;
    double frequency_scale;
    int no_points;
};

class KELVO_ZIVID2_API filter {
public:
    filter(const low_pass& response, float gain = 1.0f);
    filter(const high_pass& response, float gain = 1.0f);
    filter(const band_pass& response, float gain = 1.0f);
    filter(const custom_pass& response, float gain = 1.0f);
    filter(const filter& other);
    filter& operator=(const filter& other);
    ~filter();

    int size() const { return m_size; }
    int length() const { return m_length; }
    const float* coefficients() const { return m_coefficients; }
    // out[k] = sum of c[t] in[k + t] for k < n - size; returns n - size.
    int operator()(const float* in, float* out, int n) const;

private:
    void compute_coefficients(const std::vector<std::pair<double, double>>& points);

    float* m_coefficients = nullptr;
    int m_size = 0;
    int m_length = 0;
};

class KELVO_ZIVID2_API history {
public:
    explicit history(const filter& f);
    history(const history& other);
    history& operator=(const history& other);
    ~history();

    // Filters every channel of in into out: out[j] = sum of c[t] x[j - size + t]
    // over the channel's input stream x, for any sample count. An output with
    // fewer channels or samples receives what fits; the stream still advances.
    void operator()(const buffer<float>& in, buffer<float>& out);
    int no_channels() const { return m_no_channels; }

private:
    void change_no_channels(int m);

    int m_no_channels = 0;
    std::vector<float*> m_channels;  // 2 x size floats each: the tail, then scratch
    const filter* m_filter;
    int m_size;
};

}  // namespace Kelvo::Zivid2::fir
