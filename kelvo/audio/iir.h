#pragma once
// The nine IIR filter kinds: Butterworth low, high, band pass, band stop and
// peaking equaliser, Bessel low, high, band pass and band stop. Frequencies
// are fractions of the sample rate. Design is lazy: each processing call
// redesigns only when a parameter changed since the last design, and a
// redesign keeps the per-channel state, so a stream continues without a
// break. Orders of 0 or less, and above 50, design order 50.
#include <cmath>

#include "kelvo/audio/buffer.h"
#include "kelvo/audio/export.h"
#include "kelvo/audio/iir_design.h"

namespace Kelvo::Zivid2::iir {

// A parameter value with the mark a differing write sets (NaN always differs).
template <typename T>
struct parameter {
    T value;
    bool changed = true;

    operator T() const { return value; }
    parameter& operator=(T v)
    {
        if (differs(v)) {
            value = v;
            changed = true;
        }
        return *this;
    }
    bool differs(T v) const
    {
        if constexpr (std::is_floating_point_v<T>)
            return v != value || std::isnan(v) || std::isnan(value);
        else
            return v != value;
    }
};

template <typename D>
class KELVO_ZIVID2_API base_filter {
public:
    using design_type = D;

    // Filters the channels the mask selects (bit i for channel i, taken
    // modulo 32) in place; channels from 16 on are left untouched.
    void operator()(buffer<float>& io, unsigned long channel_mask = 0xFFFFFFFFul)
    {
        setup(m_design);
        m_design.process(io, channel_mask);
    }
    // Copies in into out (as buffer assignment does), then filters out.
    void operator()(const buffer<float>& in, buffer<float>& out, unsigned long channel_mask = 0xFFFFFFFFul)
    {
        out = in;
        (*this)(out, channel_mask);
    }
    void reset() { m_design.reset(); }
    const D& design() const { return m_design; }

protected:
    base_filter() = default;
    base_filter(const base_filter&) = default;
    base_filter& operator=(const base_filter&) = default;
    ~base_filter() = default;

    virtual void setup(D& design) = 0;
    D m_design;
};

// One kind: a design class with its parameters. Band kinds have a width, the
// equaliser also a gain.
template <typename D, bool HasWidth, bool HasGain>
class KELVO_ZIVID2_API kind : public base_filter<D> {
public:
    kind() = default;
    kind(const kind&) = default;
    kind& operator=(const kind& other)
    {
        base_filter<D>::operator=(other);
        m_order = other.m_order.value;
        m_frequency = other.m_frequency.value;
        m_width = other.m_width.value;
        m_gain = other.m_gain.value;
        return *this;
    }

    parameter<int>& order() { return m_order; }
    const parameter<int>& order() const { return m_order; }
    parameter<double>& frequency() { return m_frequency; }
    const parameter<double>& frequency() const { return m_frequency; }
    parameter<double>& width() requires HasWidth { return m_width; }
    const parameter<double>& width() const requires HasWidth { return m_width; }
    parameter<double>& gain() requires HasGain { return m_gain; }
    const parameter<double>& gain() const requires HasGain { return m_gain; }

    static int default_order() { return 2; }
    static double default_frequency() { return 1.0 / 96.0; }
    static double default_width() requires HasWidth { return 1.0 / 192.0; }
    static double default_gain() requires HasGain { return 0.0; }

private:
    void setup(D& design) override
    {
        bool changed = false;
        for (bool* mark : {&m_frequency.changed, &m_width.changed, &m_gain.changed, &m_order.changed}) {
            changed = changed || *mark;
            *mark = false;
        }
        if (!changed) return;
        dsp::design_parameters request;
        request.order = m_order.value;
        request.sample_rate = 1.0;
        request.frequency = m_frequency.value;
        request.width = m_width.value;
        request.gain_db = m_gain.value;
        design.design(request);
    }

    parameter<int> m_order{2};
    parameter<double> m_frequency{1.0 / 96.0};
    parameter<double> m_width{1.0 / 192.0};
    parameter<double> m_gain{0.0};
};

namespace butterworth {
using low_pass = kind<dsp::ButterLowPass<50, 16>, false, false>;
using high_pass = kind<dsp::ButterHighPass<50, 16>, false, false>;
using band_pass = kind<dsp::ButterBandPass<50, 16>, true, false>;
using band_stop = kind<dsp::ButterBandStop<50, 16>, true, false>;
using eq = kind<dsp::ButterEq<50, 16>, true, true>;
}  // namespace butterworth

namespace bessel {
using low_pass = kind<dsp::BesselLowPass<50, 16>, false, false>;
using high_pass = kind<dsp::BesselHighPass<50, 16>, false, false>;
using band_pass = kind<dsp::BesselBandPass<50, 16>, true, false>;
using band_stop = kind<dsp::BesselBandStop<50, 16>, true, false>;
}  // namespace bessel

}  // namespace Kelvo::Zivid2::iir
