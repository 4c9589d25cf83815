/*
 * Turns filter parameters into a cascade of second-order stages and runs audio through it. design
 * places the poles and zeros of an analogue prototype, maps them to the z plane and calls
 * set_layout, which pairs them into stages and scales the result with the help of response.
 * process then sends the selected channels through process_row. The channels share the
 * coefficients but have separate histories, which design leaves alone and reset clears. The stage
 * count also fixes where a channel's history begins, so a design has to come before the first
 * process call.
 */
#include "kelvo/audio/iir_design.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>
#include <limits>
#include <numbers>

namespace Kelvo::Zivid2::dsp {

namespace {

constexpr double pi = std::numbers::pi;
// Marks a prototype zero at infinite frequency. The maps replace it with its limit, because (1 +
// s) / (1 - s) on an infinite s would give NaN.
const complex_t infinity{std::numeric_limits<double>::infinity(), 0.0};

bool is_infinite(const complex_t& c) { return std::isinf(c.real()); }

double factorial(double x) { return x <= 0 ? 1.0 : x * factorial(x - 1); }

double magnitude(const complex_t& c) { return std::hypot(c.real(), c.imag()); }

// One root of the degree-m polynomial a (a[m] leading), from x.
bool laguerre_root(const complex_t* a, int m, complex_t& x)
{
    // Step scale for iterations 10, 20 and so on up to 80: a step cut to a half or a quarter can
    // break a cycle that full steps would repeat.
    static const double fractions[] = {0.5, 0.25, 0.75, 0.13, 0.38, 0.62, 0.88, 1.0};
    for (int it = 1; it <= 80; ++it) {
        complex_t b = a[m], d = 0, f = 0;
        double err = magnitude(b);
        const double abx = magnitude(x);
        // Horner's scheme: b ends as the polynomial's value, d as its first derivative and f as
        // half its second, hence the 2.0 * f below. f needs the old d and d the old b, so the
        // order matters. err bounds the rounding error of b, and a value within it counts as zero.
        for (int i = m - 1; i >= 0; --i) {
            f = x * f + d;
            d = x * d + b;
            b = x * b + a[i];
            err = magnitude(b) + abx * err;
        }
        if (magnitude(b) <= err * std::numeric_limits<double>::epsilon()) return true;
        const complex_t g = d / b;
        const complex_t h = g * g - 2.0 * f / b;
        const complex_t sq = std::sqrt(static_cast<double>(m - 1) * (static_cast<double>(m) * h - g * g));
        const complex_t g1 = g + sq, g2 = g - sq;
        const double m1 = magnitude(g1), m2 = magnitude(g2);
        // The larger denominator avoids cancellation and gives the smaller step. If both are zero
        // there is no direction to follow, so the step has length 1 + |x| at an angle of it
        // radians.
        const complex_t& chosen = m1 < m2 ? g2 : g1;
        const complex_t dx = std::max(m1, m2) > 0 ? static_cast<double>(m) / chosen
                                                   : (1.0 + abx) * complex_t(std::cos(it), std::sin(it));
        const complex_t x1 = x - dx;
        if (x1 == x) return true;
        if (it % 10 == 0)
            x = x - fractions[it / 10 - 1] * dx;
        else
            x = x1;
    }
    return false;
}

}  // namespace

// Finds one root at a time and divides it out, so the next search runs one degree lower. For n = 2
// the coefficients d[0] to d[2] are 3, 3, 1, with roots -1.5 ± 0.866i. An n out of range returns
// false and leaves roots untouched; a search that fails to converge also returns false, but every
// root is still written.
bool bessel_roots(int n, complex_t* roots)
{
    if (n < 1 || n > max_order) return false;
    complex_t d[max_order + 1];
    for (int k = 0; k <= n; ++k)
        d[k] = factorial(2.0 * n - k) / (std::pow(2.0, n - k) * factorial(k) * factorial(n - k));
    bool converged = true;
    for (int j = n - 1; j >= 0; --j) {
        complex_t x = 0;
        converged = laguerre_root(d, j + 1, x) && converged;
        if (std::fabs(x.imag()) <= 2e-14 * std::fabs(x.real())) x = complex_t(x.real(), 0.0);
        roots[j] = x;
        // Synthetic division by (s - x) in place: d[0] to d[j] become the quotient, and the
        // remainder left in b is dropped.
        complex_t b = d[j + 1];
        for (int i = j; i >= 0; --i) {
            const complex_t c = d[i];
            d[i] = b;
            b = x * b + c;
        }
    }
    return converged;
}

namespace {

// One biquad stage on one sample, in the order every form keeps.
inline double run_stage(const stage& c, stage_state& h, double x)
{
    // The feedback terms are added, so a stage's denominator is 1 - c1 z^-1 - c2 z^-2, the form
    // response evaluates.
    const double y = (((c.b0 * x + c.b1 * h.x1) + c.b2 * h.x2) + c.c1 * h.y1) + c.c2 * h.y2;
    h.x2 = h.x1;
    h.x1 = x;
    h.y2 = h.y1;
    h.y1 = y;
    return y;
}

// One member per stage count: the stage loop has a constant trip count, so
// the compiler unrolls it; the loop form for larger counts does the same
// arithmetic in the same order.
template <int N>
void process_stages(float* samples, int no_samples, const stage* stages, stage_state* state)
{
    for (int i = 0; i < no_samples; ++i) {
        double x = samples[i];
        for (int s = 0; s < N; ++s) {
            x = run_stage(stages[s], state[s], x);
        }
        // Rounding to float happens once, after the last stage; between stages the sample stays
        // double.
        samples[i] = static_cast<float>(x);
    }
}

void process_loop(float* samples, int no_samples, const stage* stages, stage_state* state, int count)
{
    for (int i = 0; i < no_samples; ++i) {
        double x = samples[i];
        for (int s = 0; s < count; ++s) {
            x = run_stage(stages[s], state[s], x);
        }
        samples[i] = static_cast<float>(x);
    }
}

using stages_fn = void (*)(float*, int, const stage*, stage_state*);

template <int... N>
constexpr auto make_table(std::integer_sequence<int, N...>)
{
    // Entry i runs i + 1 stages, so process_row looks up count - 1. Counts of 21 and more go to
    // process_loop.
    return std::array<stages_fn, sizeof...(N)>{&process_stages<N + 1>...};
}

constexpr auto stage_table = make_table(std::make_integer_sequence<int, 20>{});

}  // namespace

void process_row(float* samples, int no_samples, const stage* stages, stage_state* state, int count)
{
    if (count <= 0 || no_samples <= 0) return;
    if (count <= static_cast<int>(stage_table.size()))
        stage_table[static_cast<std::size_t>(count - 1)](samples, no_samples, stages, state);
    else
        process_loop(samples, no_samples, stages, state, count);
}

template <typename P, typename T, int M, int C>
void PoleFilterSpace<P, T, M, C>::design(const design_parameters& request)
{
    const int n = request.order > 0 && request.order <= max_order ? request.order : max_order;
    auto& a = analog;
    // The prototype.
    a.poles.count = a.zeros.count = n;
    // Reference for the final scaling: gain 1 at DC, unless the prototype moves it.
    a.normal_w = 0;
    a.normal_gain = 1;
    if constexpr (std::is_same_v<P, Butter>) {
        const double r = std::tan(pi / 4);
        for (int k = 0; k < n; ++k) {
            // Spreads the poles over the left half of the unit circle, the stable side: order 2
            // puts them at 135 and 225 degrees.
            const double theta = pi / 2 + (2 * k + 1) * pi / (2.0 * n);
            a.poles.roots[k] = std::polar(r, theta);
            a.zeros.roots[k] = infinity;
        }
    } else if constexpr (std::is_same_v<P, Bessel>) {
        complex_t roots[max_order];
        (void)bessel_roots(n, roots);  // unconverged roots are used as they came
        // Brings the half-power frequency near 1; for order 2 it moves from about 1.36 to 0.94.
        const double s = 1.0 / std::sqrt((2.0 * n - 1) * std::log(2.0));
        for (int k = 0; k < n; ++k) {
            a.poles.roots[k] = roots[k] * s;
            a.zeros.roots[k] = infinity;
        }
    } else {
        // Poles at radius 1/r and zeros at radius r give a gain of r^(2n) = g at DC and 1 at
        // infinity, hence the reference at pi. For 6 dB and order 2, g is 1.995 and r about 1.19.
        // At 0 dB poles and zeros coincide and the response is flat.
        const double g = std::pow(10.0, request.gain_db / 20.0);
        const double r = std::pow(g, 1.0 / (2.0 * n));
        for (int i = 0; i < n; ++i) {
            const double theta = (0.5 - (2.0 * i + 1) / (2.0 * n)) * pi;
            const complex_t u(std::cos(theta), std::sin(theta));
            a.poles.roots[i] = -(1.0 / r) * u;
            a.zeros.roots[i] = -r * u;
        }
        a.normal_w = pi;
    }

    // The transform.
    auto& d = digital;
    d.normal_gain = a.normal_gain;
    if constexpr (std::is_same_v<T, LowPass> || std::is_same_v<T, HighPass>) {
        const bool high = std::is_same_v<T, HighPass>;
        // Bilinear transform with the cutoff prewarped by tan. The high pass inverts t and negates
        // z, which swaps the DC and Nyquist ends. At a quarter of the sample rate t is 1, and the
        // order 2 Butterworth pole at 135 degrees lands on 0.414i.
        const double t = high ? 1.0 / std::tan(pi * request.frequency / request.sample_rate)
                              : std::tan(pi * request.frequency / request.sample_rate);
        auto map = [&](const root_list<decltype(analog.poles)::capacity>& in, root_list<M>& out) {
            out.count = in.count;
            for (int i = 0; i < in.count; ++i) {
                const complex_t s = in.roots[i];
                if (is_infinite(s))
                    out.roots[i] = high ? 1.0 : -1.0;
                else
                    out.roots[i] = (high ? -1.0 : 1.0) * (1.0 + t * s) / (1.0 - t * s);
            }
        };
        map(a.poles, d.poles);
        map(a.zeros, d.zeros);
        d.normal_w = high ? pi - a.normal_w : a.normal_w;
    } else {
        const double ww = 2 * pi * request.width;
        const double wc = 2 * pi * request.frequency / request.sample_rate;
        // wh is computed before the clamps, so limiting the lower edge does not shift the upper
        // one. The defaults in iir.h, 1/96 and 1/192, give edges of 0.0491 and 0.0818 radians.
        double wl = wc - ww / 2;
        double wh = wl + ww;
        if (wl < 1e-8) wl = 1e-8;
        if (wh > pi - 1e-8) wh = pi - 1e-8;
        band_edges[0] = wh;
        band_edges[1] = wl;
        const double av = std::cos((wh + wl) / 2) / std::cos((wh - wl) / 2);
        // Each root is first mapped to z, a low pass at a quarter of the sample rate, and then
        // solves a quadratic for the band. That yields two roots, so the filter has twice the
        // requested order.
        auto map = [&](const root_list<decltype(analog.poles)::capacity>& in, root_list<M>& out) {
            out.count = 2 * in.count;
            for (int j = 0; j < in.count; ++j) {
                const complex_t s = in.roots[j];
                if constexpr (std::is_same_v<T, BandPass>) {
                    const double k = 1.0 / std::tan((wh - wl) / 2);
                    const double t = (av * av - 1) * k * k;
                    if (is_infinite(s)) {
                        out.roots[2 * j] = -1.0;
                        out.roots[2 * j + 1] = 1.0;
                        continue;
                    }
                    const complex_t z = (1.0 + s) / (1.0 - s);
                    const complex_t v = std::sqrt(4 * (t + 1) * z * z + 8 * (t - 1) * z + 4 * (t + 1));
                    const complex_t den = 2 * (k + 1) + 2 * (k - 1) * z;
                    out.roots[2 * j] = (2 * av * k * (1.0 + z) - v) / den;
                    out.roots[2 * j + 1] = (2 * av * k * (1.0 + z) + v) / den;
                } else {
                    const double k = std::tan((wh - wl) / 2);
                    // For an infinite zero the limit z = -1 gives the pair av ± i sqrt(1 - av^2)
                    // on the unit circle, a notch at the frequency whose cosine is av.
                    const complex_t z = is_infinite(s) ? complex_t(-1.0) : (1.0 + s) / (1.0 - s);
                    const double e = av * av + k * k - 1;
                    const complex_t p = 4 * e * z * z + 8 * (k * k - av * av + 1) * z + 4 * e;
                    const complex_t den = (k + 1) + (k - 1) * z;
                    out.roots[2 * j] = (av - av * z + 0.5 * std::sqrt(p)) / den;
                    out.roots[2 * j + 1] = (av - av * z - 0.5 * std::sqrt(p)) / den;
                }
            }
        };
        map(a.poles, d.poles);
        map(a.zeros, d.zeros);
        const double centre = request.frequency / request.sample_rate;
        // A band pass is scaled at the middle of its band, the geometric mean of the edges after
        // tan. The band stop and the equaliser have gain 1 away from the band, so they use
        // whichever of DC and Nyquist lies further from the centre.
        if (std::is_same_v<T, BandPass> && a.normal_w == 0)
            d.normal_w = 2 * std::atan(std::sqrt(std::tan(wh / 2) * std::tan(wl / 2)));
        else
            d.normal_w = centre < 0.25 ? pi : 0;
    }
    set_layout();
}

template <typename P, typename T, int M, int C>
void PoleFilterSpace<P, T, M, C>::set_layout()
{
    const auto& d = digital;
    // Two roots to a stage, rounded up: 3 poles take 2 stages.
    const int count = std::max((d.poles.count + 1) / 2, (d.zeros.count + 1) / 2);
    no_stages = std::min(count, max_stages);
    for (int i = 0; i < no_stages; ++i) stages[i] = stage{};
    auto real = [](const complex_t& c) { return std::fabs(c.imag()) < 1e-6 || c.imag() == 0; };
    // Pairs fill the stages from the last one down. A layout whose roots lost
    // their conjugate symmetry could ask for more stages than there are: such
    // pairs have no stage left and are dropped, never written outside.
    int k = 0;
    for (int i = 0; i < d.poles.count; ++i) {
        const complex_t p = d.poles.roots[i];
        if (real(p)) {
            // Stage 0 collects real poles: 0.5 and then 0.25 give c1 = 0.75 and c2 = -0.125. A
            // complete pair moves to the next free stage from the end, which empties stage 0 for
            // more; if only stage 0 is left, the pair stays there.
            stage& s0 = stages[0];
            const double c1 = s0.c1;
            s0.c1 = c1 + p.real();
            s0.c2 = -c1 * p.real();
            if (s0.c2 != 0 && no_stages - k - 1 > 0) {
                stages[no_stages - k - 1].c1 = s0.c1;
                stages[no_stages - k - 1].c2 = s0.c2;
                s0.c1 = s0.c2 = 0;
                ++k;
            }
        } else if (p.imag() > 0 && no_stages - k - 1 >= 0) {
            // One root stands for its conjugate pair, and the partner below the axis is skipped.
            // 0.414i gives c1 = 0 and c2 = -0.172.
            stages[no_stages - k - 1].c1 = 2 * p.real();
            stages[no_stages - k - 1].c2 = -(p.real() * p.real() + p.imag() * p.imag());
            ++k;
        }
    }
    // Zeros start again from the last stage and so share stages with the poles. Which of them meet
    // does not alter the product of all stages.
    k = 0;
    for (int i = 0; i < d.zeros.count; ++i) {
        const complex_t q = d.zeros.roots[i];
        if (real(q)) {
            stage& s0 = stages[0];
            // The old values are needed for both updates. Two zeros at -1 turn 1, 0, 0 into 1, 1,
            // 0 and then 1, 2, 1.
            const double b0 = s0.b0, b1 = s0.b1;
            s0.b0 = -q.real() * b0;
            s0.b1 = b0 - q.real() * b1;
            s0.b2 = b1;
            if (s0.b2 != 0 && no_stages - k - 1 > 0) {
                stage& t = stages[no_stages - k - 1];
                t.b0 = s0.b0;
                t.b1 = s0.b1;
                t.b2 = s0.b2;
                s0.b0 = 1;
                s0.b1 = s0.b2 = 0;
                ++k;
            }
        } else if (q.imag() > 0 && no_stages - k - 1 >= 0) {
            stage& t = stages[no_stages - k - 1];
            t.b0 = q.real() * q.real() + q.imag() * q.imag();
            t.b1 = -2 * q.real();
            t.b2 = 1;
            ++k;
        }
    }
    if (no_stages == 0) return;
    // Has to follow both loops, as response reads the finished stages. Scaling one stage scales
    // the whole cascade: the order 2 low pass at a quarter of the sample rate has a raw DC gain of
    // 4 / 1.172 = 3.41, so 1, 2, 1 becomes 0.293, 0.586, 0.293.
    const double s = digital.normal_gain / magnitude(response(digital.normal_w));
    stages[0].b0 *= s;
    stages[0].b1 *= s;
    stages[0].b2 *= s;
}

template <typename P, typename T, int M, int C>
complex_t PoleFilterSpace<P, T, M, C>::response(double w) const
{
    const complex_t z1 = std::polar(1.0, -w), z2 = std::polar(1.0, -2 * w);
    complex_t num = 1, den = 1;
    for (int i = 0; i < no_stages; ++i) {
        const stage& s = stages[i];
        num *= s.b0 + s.b1 * z1 + s.b2 * z2;
        den *= 1.0 - s.c1 * z1 - s.c2 * z2;
    }
    return num / den;
}

template <typename P, typename T, int M, int C>
void PoleFilterSpace<P, T, M, C>::process(buffer<float>& io, unsigned long channel_mask)
{
    const int channels = io.no_channels();
    // The state covers C channels; channels beyond it are left as they are.
    for (int ch = 0; ch < channels && ch < C; ++ch) {
        // A channel that is masked out keeps its samples and its history, and resumes from that
        // history when selected again.
        if (((channel_mask >> (ch % 32)) & 1u) == 0) continue;
        // Histories lie back to back, no_stages entries per channel: with 3 stages, channel 2
        // starts at entry 6.
        process_row(io(ch), io.no_samples(), stages, state + ch * no_stages, no_stages);
    }
}

template <typename P, typename T, int M, int C>
void PoleFilterSpace<P, T, M, C>::reset()
{
    for (int i = 0; i < no_stages * C; ++i) state[i] = stage_state{};
}

// The member templates are defined in this file, so a new combination needs its own line here.
// Band kinds have room for 100 roots because each of up to 50 prototype roots becomes two.
template class PoleFilterSpace<Butter, LowPass, 50, 16>;
template class PoleFilterSpace<Butter, HighPass, 50, 16>;
template class PoleFilterSpace<Butter, BandPass, 100, 16>;
template class PoleFilterSpace<Butter, BandStop, 100, 16>;
template class PoleFilterSpace<ButterShelf, BandPass, 100, 16>;
template class PoleFilterSpace<Bessel, LowPass, 50, 16>;
template class PoleFilterSpace<Bessel, HighPass, 50, 16>;
template class PoleFilterSpace<Bessel, BandPass, 100, 16>;
template class PoleFilterSpace<Bessel, BandStop, 100, 16>;

}  // namespace Kelvo::Zivid2::dsp
