/*
 * Designs symmetric FIR filters from a wanted frequency response and applies them to audio. Each
 * design constructor samples its response at evenly spaced frequencies from 0 to half the sample
 * rate, and compute_coefficients solves for taps that meet those points. A filter by itself
 * handles one isolated stretch of samples; history adds a per-channel tail so that consecutive
 * blocks join without seams. A history keeps only a pointer to its filter, which must therefore
 * outlive it.
 */
#include "kelvo/audio/fir.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <numbers>

namespace Kelvo::Zivid2::fir {

namespace {

constexpr double pi = std::numbers::pi;

float* allocate_floats(int count)
{
    // aligned_alloc wants a size that is a multiple of the alignment, so 5 floats, or 20 bytes,
    // become 32. The result must be released with std::free.
    const std::size_t bytes = (static_cast<std::size_t>(std::max(count, 1)) * sizeof(float) + 15) / 16 * 16;
    void* p = std::aligned_alloc(16, bytes);
    if (p == nullptr) throw std::bad_alloc();
    return static_cast<float*>(p);
}

// out[k] = sum over t < taps of c[t] in[k + t], k < count; the taps in blocks
// of 16, 8 and 4, each block's partial sum added to the output.
void correlate(const float* c, int taps, const float* in, float* out, int count)
{
    // Reads in[0] to in[count + taps - 2]. The number of taps must be a multiple of 4, because a
    // remainder smaller than the last block width would be left out.
    for (int k = 0; k < count; ++k) {
        float total = 0.0f;
        int t = 0;
        auto block = [&](int width) {
            float partial = 0.0f;
            for (int i = 0; i < width; ++i) partial += c[t + i] * in[k + t + i];
            // Each block is summed by itself before joining the total; regrouping the additions
            // would change the rounding of the results.
            total = t == 0 ? partial : total + partial;
            t += width;
        };
        while (taps - t >= 16) block(16);
        if (taps - t >= 8) block(8);
        while (taps - t >= 4) block(4);
        out[k] = total;
    }
}

// At least two points are needed because the grid step divides by n - 1.
int points_of(int no_points) { return std::max(no_points, 2); }

// The raised-cosine step four grid steps wide around a cutoff.
double rising(double w, double edge, double delta) { return (1 - std::cos((w - (edge - 2 * delta)) * pi / (4 * delta))) / 2; }
// Runs from 1 at edge - 2 * delta through 0.5 at the edge to 0 at edge + 2 * delta. The rising
// form is its complement, so the two add up to 1.
double falling(double w, double edge, double delta) { return (1 + std::cos((w - (edge - 2 * delta)) * pi / (4 * delta))) / 2; }

}  // namespace

// A flat response: solving for it gives a centre tap of 1 and, apart from rounding, zeros
// elsewhere, which merely delays the signal.
double custom_pass::gain(double) const { return 1.0; }

filter::filter(const low_pass& r, float gain)
{
    const int n = points_of(r.no_points);
    // Frequencies are in radians per sample. With 5 points and a cutoff of 12000 Hz at 48000 Hz,
    // delta is pi / 4 and wc is pi / 2, so at gain 1 the grid receives 1, 0.854, 0.5, 0.146 and 0.
    const double delta = pi / (n - 1), wc = 2 * pi * r.frequency / r.sample_rate;
    std::vector<std::pair<double, double>> points;
    for (int k = 0; k < n; ++k) {
        const double w = k * delta;
        const double g = w <= wc - 2 * delta ? gain : w < wc + 2 * delta ? gain * falling(w, wc, delta) : 0.0;
        points.emplace_back(w, g);
    }
    compute_coefficients(points);
}

filter::filter(const high_pass& r, float gain)
{
    const int n = points_of(r.no_points);
    const double delta = pi / (n - 1), wc = 2 * pi * r.frequency / r.sample_rate;
    std::vector<std::pair<double, double>> points;
    for (int k = 0; k < n; ++k) {
        const double w = k * delta;
        // The counterpart of the low pass: for equal settings the two responses add up to gain at
        // each grid point.
        const double g = w <= wc - 2 * delta ? 0.0 : w < wc + 2 * delta ? gain * rising(w, wc, delta) : gain;
        points.emplace_back(w, g);
    }
    compute_coefficients(points);
}

filter::filter(const band_pass& r, float gain)
{
    const int n = points_of(r.no_points);
    const double delta = pi / (n - 1);
    const double wl = 2 * pi * r.frequency_low / r.sample_rate, wh = 2 * pi * r.frequency_high / r.sample_rate;
    std::vector<std::pair<double, double>> points;
    for (int k = 0; k < n; ++k) {
        const double w = k * delta;
        double g = 0.0;
        if (wl - 2 * delta < w && w < wh + 2 * delta) {
            // The lower slope is tested first, so it wins where the slopes of a narrow band
            // overlap.
            if (w < wl + 2 * delta)
                g = gain * rising(w, wl, delta);
            else if (w > wh - 2 * delta)
                g = gain * falling(w, wh, delta);
            else
                g = gain;
        }
        points.emplace_back(w, g);
    }
    compute_coefficients(points);
}

filter::filter(const custom_pass& r, float)
{
    const int n = points_of(r.no_points);
    const double delta = pi / (n - 1);
    std::vector<std::pair<double, double>> points;
    // frequency_scale converts radians per sample into the unit gain() expects; sample rate / (2 *
    // pi) would give Hz. The constructor's own gain argument is ignored.
    for (int k = 0; k < n; ++k) points.emplace_back(k * delta, r.gain(k * delta * r.frequency_scale));
    compute_coefficients(points);
}

filter::filter(const filter& other) : m_size(other.m_size), m_length(other.m_length)
{
    m_coefficients = allocate_floats(m_size);
    std::memcpy(m_coefficients, other.m_coefficients, sizeof(float) * static_cast<std::size_t>(m_size));
}

filter& filter::operator=(const filter& other)
{
    if (this == &other) return *this;
    // Allocating before releasing the old taps leaves this filter unchanged if the allocation
    // throws.
    float* copy = allocate_floats(other.m_size);
    std::memcpy(copy, other.m_coefficients, sizeof(float) * static_cast<std::size_t>(other.m_size));
    std::free(m_coefficients);
    m_coefficients = copy;
    m_size = other.m_size;
    m_length = other.m_length;
    return *this;
}

filter::~filter() { std::free(m_coefficients); }

// Solves one linear equation per point by Gaussian elimination. The response of a symmetric filter
// at frequency w is x[0] + 2 * (x[1] cos(w) + x[2] cos(2w) + ...), and the last matrix column
// holds the wanted gain.
void filter::compute_coefficients(const std::vector<std::pair<double, double>>& points)
{
    const int n = static_cast<int>(points.size());
    const int w = n + 1;
    std::vector<double> a(static_cast<std::size_t>(n) * static_cast<std::size_t>(w));
    auto at = [&](int r, int c) -> double& { return a[static_cast<std::size_t>(r) * static_cast<std::size_t>(w) + static_cast<std::size_t>(c)]; };
    for (int k = 0; k < n; ++k) {
        at(k, 0) = 1.0;
        for (int m = 1; m < n; ++m) at(k, m) = 2 * std::cos(m * points[static_cast<std::size_t>(k)].first);
        at(k, n) = points[static_cast<std::size_t>(k)].second;
    }
    for (int b = 0; b < n; ++b) {
        // Taking the largest entry of the column as pivot avoids dividing by zero or by a tiny
        // number that would magnify rounding errors.
        int pivot = b;
        for (int r = b + 1; r < n; ++r)
            if (std::fabs(at(r, b)) > std::fabs(at(pivot, b))) pivot = r;
        if (pivot != b)
            for (int c = 0; c < w; ++c) std::swap(at(b, c), at(pivot, c));
        // The columns run from right to left because at(e, b) is a factor for the whole row; going
        // the other way would clear it before the other columns had used it.
        for (int m = n; m >= b; --m)
            for (int e = b + 1; e < n; ++e) at(e, m) = at(e, m) - (at(b, m) / at(b, b)) * at(e, b);
    }
    std::vector<double> x(static_cast<std::size_t>(n));
    // Back substitution: the last unknown is solved first, and each result is then subtracted from
    // the rows above.
    for (int i = n - 1; i >= 0; --i) {
        const double xi = at(i, n) / at(i, i);
        x[static_cast<std::size_t>(i)] = xi;
        at(i, n) = xi;
        at(i, i) = 1;
        for (int r = 0; r < i; ++r) {
            at(r, n) = at(r, n) - xi * at(r, i);
            at(r, i) = 0;
        }
    }
    m_length = 2 * n - 1;
    // Pads to a multiple of 4 as correlate requires: 64 points give 127 taps and a size of 128.
    m_size = (m_length + 3) / 4 * 4;
    float* taps = allocate_floats(m_size);
    std::free(m_coefficients);
    m_coefficients = taps;
    // The centre tap is x[0] and the others are mirrored around it, which delays all frequencies
    // equally.
    m_coefficients[n - 1] = static_cast<float>(x[0]);
    for (int m = 1; m < n; ++m)
        m_coefficients[n - 1 + m] = m_coefficients[n - 1 - m] = static_cast<float>(x[static_cast<std::size_t>(m)]);
    for (int t = m_length; t < m_size; ++t) m_coefficients[t] = 0.0f;
}

// Without a tail, the first outputs of a stream cannot be formed, so n inputs yield n - m_size
// outputs. With 100 inputs and 8 taps that is 92. If n is not above m_size nothing is written and
// the result is zero or negative.
int filter::operator()(const float* in, float* out, int n) const
{
    if (n > m_size) correlate(m_coefficients, m_size, in, out, n - m_size);
    return n - m_size;
}

history::history(const filter& f) : m_filter(&f), m_size(f.size()) {}

history::history(const history& other) : m_filter(other.m_filter), m_size(other.m_size)
{
    *this = other;
}

history& history::operator=(const history& other)
{
    if (this == &other) return *this;
    for (float* p : m_channels) std::free(p);
    m_channels.clear();
    m_no_channels = 0;
    m_filter = other.m_filter;
    m_size = other.m_size;
    for (float* p : other.m_channels) {
        float* copy = nullptr;
        if (p != nullptr) {
            copy = allocate_floats(2 * m_size);
            std::memcpy(copy, p, sizeof(float) * 2 * static_cast<std::size_t>(m_size));
        }
        m_channels.push_back(copy);
    }
    m_no_channels = other.m_no_channels;
    return *this;
}

history::~history()
{
    for (float* p : m_channels) std::free(p);
}

// Each channel has 2 * m_size floats: the tail in the first half and room for the start of the
// next block in the second. New channels begin with a silent tail.
void history::change_no_channels(int m)
{
    m = std::max(m, 0);
    if (m == m_no_channels) return;
    if (m > m_no_channels) {
        if (static_cast<int>(m_channels.size()) < m) m_channels.resize(static_cast<std::size_t>(m), nullptr);
        for (int i = 0; i < m; ++i) {
            if (m_channels[static_cast<std::size_t>(i)] != nullptr) continue;
            float* p = allocate_floats(2 * m_size);
            std::fill(p, p + 2 * m_size, 0.0f);
            m_channels[static_cast<std::size_t>(i)] = p;
        }
    } else {
        // Memory of dropped channels is kept for reuse, but their tails are silenced so that a
        // returning channel does not replay old sound.
        for (int i = m; i < m_no_channels; ++i)
            std::fill(m_channels[static_cast<std::size_t>(i)], m_channels[static_cast<std::size_t>(i)] + m_size, 0.0f);
    }
    m_no_channels = m;
}

// Output k is built from the s inputs before sample k, so the stream is delayed: 64 points with
// 128 taps lag by 65 samples. The rows of out must not overlap those of in, because input is read
// again after the first outputs are written.
void history::operator()(const buffer<float>& in, buffer<float>& out)
{
    if (m_filter->size() != m_size) {
        // The filter was given other taps: the tails no longer fit them, so the stream starts from silence.
        for (float* p : m_channels) std::free(p);
        m_channels.clear();
        m_no_channels = 0;
        m_size = m_filter->size();
    }
    change_no_channels(in.no_channels());
    const int n = in.no_samples();
    const int s = m_size;
    const int taps = m_filter->size();
    // An empty block leaves the tails as they are, though the channel count has already followed
    // the input.
    if (n <= 0 || s <= 0) return;
    for (int i = 0; i < m_no_channels; ++i) {
        float* h = m_channels[static_cast<std::size_t>(i)];
        const float* x = in(i);
        // A channel without an output row still updates its tail, so its history stays continuous.
        const bool write = i < out.no_channels();
        float* o = write ? out(i) : nullptr;
        const int room = write ? std::min(out.no_samples(), n) : 0;
        // Outputs that reach back into the tail come from the tail and the first samples.
        const int head = std::min(s, n);
        // Puts the new samples right behind the tail. With s = 128 and n = 1000, outputs 0 to 127
        // come from this joined stretch and 128 to 999 from the input directly. For a block
        // shorter than s the whole input lands here, and shifting by n then forms the new tail.
        std::memcpy(h + s, x, sizeof(float) * static_cast<std::size_t>(head));
        if (room > 0) correlate(m_filter->coefficients(), taps, h, o, std::min(head, room));
        // The rest from the input alone.
        if (room > s) correlate(m_filter->coefficients(), taps, x, o + s, room - s);
        // The new tail: the last s samples of the stream.
        if (n >= s)
            std::memcpy(h, x + (n - s), sizeof(float) * static_cast<std::size_t>(s));
        else
            std::memmove(h, h + n, sizeof(float) * static_cast<std::size_t>(s));
    }
}

}  // namespace Kelvo::Zivid2::fir
