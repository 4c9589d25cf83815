/*
 * Tests the IIR filters against SciPy and closed formulas, then tests their processing. A Python
 * script prints the poles, zeros and magnitudes of each case; small parsers read them as pairs of
 * numbers, and a shared check designs the matching filter and compares root sets and response. The
 * other tests need no script: they cover the Bessel prototype, normalisation, stage counts at
 * extreme orders, channel masks, and the state carried across blocks, copies and resets. Filtering
 * an empty buffer serves to trigger a design without processing samples.
 */
#include "kelvo/audio/iir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

namespace Kelvo::Zivid2 {
namespace {

using dsp::complex_t;

// Collects what the command writes to standard output, in chunks until the end. pclose yields the
// exit status, so a failing script is reported even if it printed something; if the pipe can't be
// opened the result is empty, and the case count that closes the SciPy test fails instead.
std::string run(const std::string& command)
{
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buffer[65536];
        std::size_t got;
        while ((got = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, got);
        EXPECT_EQ(::pclose(p), 0) << command << " (needs Debian's python3-scipy)";
    }
    return out;
}

// Consumes one whole line, checks its first word and parses numbers up to the first that fails. A
// wrong word is reported but the line is still used up, so calls must follow the order in which
// the script prints.
std::vector<double> numbers_after(std::istringstream& in, const char* word)
{
    std::string line;
    std::getline(in, line);
    std::istringstream s(line);
    std::string head;
    s >> head;
    EXPECT_EQ(head, word);
    std::vector<double> v;
    double x;
    while (s >> x) v.push_back(x);
    return v;
}

// Largest distance from an expected root to its nearest unused designed root,
// relative to the root's size (at least 1).
template <typename Roots>
double set_distance(const std::vector<double>& want, const Roots& got)
{
    // The wanted roots come as two numbers each; a differing count returns infinity, which no
    // finite tolerance accepts.
    if (static_cast<int>(want.size()) != 2 * got.count) return INFINITY;
    std::vector<bool> used(static_cast<std::size_t>(got.count));
    double worst = 0;
    for (std::size_t i = 0; i < want.size(); i += 2) {
        const complex_t w(want[i], want[i + 1]);
        double best = INFINITY;
        std::size_t at = 0;
        for (int j = 0; j < got.count; ++j) {
            const double d = std::abs(got.roots[j] - w);
            if (!used[static_cast<std::size_t>(j)] && d < best) best = d, at = static_cast<std::size_t>(j);
        }
        // Each designed root serves once, so a repeated root must be designed as often as it is
        // expected.
        used[at] = true;
        worst = std::max(worst, best / std::max(1.0, std::abs(w)));
    }
    return worst;
}

template <typename Kind>
void check(Kind& filter, bool band, int order, std::istringstream& in, double root_tolerance,
           double magnitude_tolerance, const std::string& name)
{
    filter.order() = order;
    if (band) {
        filter.frequency() = 0.2;
        // For kinds without a width the access has to vanish at compile time.
        if constexpr (requires { filter.width(); }) filter.width() = 0.05;
    } else {
        filter.frequency() = 0.1;
    }
    buffer<float> none;
    filter(none);  // designs
    const auto& d = filter.design();
    const auto poles = numbers_after(in, "poles");
    const auto zeros = numbers_after(in, "zeros");
    const auto magnitude = numbers_after(in, "magnitude");
    EXPECT_LE(set_distance(poles, d.digital.poles), root_tolerance) << name;
    EXPECT_LE(set_distance(zeros, d.digital.zeros), root_tolerance) << name;
    double worst = 0;
    for (std::size_t i = 0; i < magnitude.size(); i += 2) {
        const double got = std::abs(d.response(magnitude[i]));
        // The error is relative down to a magnitude of 1e-3 and divided by that floor below it: at
        // a magnitude of 1e-9, an error of 1e-14 counts as 1e-11.
        worst = std::max(worst, std::fabs(got - magnitude[i + 1]) / std::max(1e-3, magnitude[i + 1]));
    }
    EXPECT_LE(worst, magnitude_tolerance) << name;
}

TEST(iir, designs_match_scipy)
{
    std::istringstream in(run(std::string(KELVO_PYTHON) + " " + KELVO_ZIVID2_ORACLES + "/iir_zpk.py"));
    std::string line;
    int cases = 0;
    while (std::getline(in, line)) {
        std::istringstream head(line);
        std::string word, family, transform;
        int order = 0;
        head >> word >> family >> transform >> order;
        // Each check reads the three lines after its case line. A case that no branch below
        // matches would leave them unread, and the next pass would stop here on "poles".
        ASSERT_EQ(word, "case");
        const bool butter = family == "butterworth";
        // Butterworth roots are exact formulas; the Bessel roots come from an
        // unpolished deflation that loses digits with the order.
        const double roots = butter ? 1e-12 : 1e-8;
        const double magnitudes = butter ? 1e-11 : 1e-8;
        const std::string name = line;
        if (butter && transform == "low_pass") { iir::butterworth::low_pass f; check(f, false, order, in, roots, magnitudes, name); }
        if (butter && transform == "high_pass") { iir::butterworth::high_pass f; check(f, false, order, in, roots, magnitudes, name); }
        if (butter && transform == "band_pass") { iir::butterworth::band_pass f; check(f, true, order, in, roots, magnitudes, name); }
        if (butter && transform == "band_stop") { iir::butterworth::band_stop f; check(f, true, order, in, roots, magnitudes, name); }
        if (!butter && transform == "low_pass") { iir::bessel::low_pass f; check(f, false, order, in, roots, magnitudes, name); }
        if (!butter && transform == "high_pass") { iir::bessel::high_pass f; check(f, false, order, in, roots, magnitudes, name); }
        if (!butter && transform == "band_pass") { iir::bessel::band_pass f; check(f, true, order, in, roots, magnitudes, name); }
        if (!butter && transform == "band_stop") { iir::bessel::band_stop f; check(f, true, order, in, roots, magnitudes, name); }
        ++cases;
    }
    // Two families by four transforms, 16 cases each; this also fails when the script printed
    // nothing.
    EXPECT_EQ(cases, 2 * 4 * 16);
}

TEST(iir, bessel_prototype_poles)
{
    struct row {
        int order;
        complex_t pole;
    };
    // The Bessel polynomial of order 2, s^2 + 3s + 3, has the roots -1.5 +- i sqrt(0.75). They are
    // divided by sqrt((2n - 1) ln 2), which is sqrt(3 ln 2) here and sqrt(ln 2) for order 1.
    const double s2 = 1.0 / std::sqrt(3 * std::log(2.0));
    const row rows[] = {
        {1, complex_t(-1.0 / std::sqrt(std::log(2.0)), 0)},
        {2, complex_t(-1.5 * s2, std::sqrt(0.75) * s2)},
    };
    for (const row& r : rows) {
        iir::bessel::low_pass f;
        f.order() = r.order;
        buffer<float> none;
        f(none);
        bool found = false;
        for (int i = 0; i < f.design().analog.poles.count; ++i)
            found = found || std::abs(f.design().analog.poles.roots[i] - r.pole) < 1e-12;
        EXPECT_TRUE(found) << r.order;
    }
}

TEST(iir, normalisation_stages_and_bounds)
{
    constexpr double pi = std::numbers::pi;
    buffer<float> none;
    iir::butterworth::low_pass low;
    low(none);
    EXPECT_EQ(low.design().no_stages, 1);
    // A low pass is normalised to gain 1 at w = 0, a high pass at w = pi.
    EXPECT_NEAR(std::abs(low.design().response(0)), 1.0, 1e-12);
    iir::butterworth::high_pass high;
    high(none);
    EXPECT_NEAR(std::abs(high.design().response(pi)), 1.0, 1e-12);
    iir::butterworth::eq flat;
    flat.order() = 4;
    flat.frequency() = 0.1;
    flat.width() = 0.02;
    flat(none);
    // No gain is set, and the response must then be flat, even at 0.63, next to the centre 2 pi
    // 0.1.
    for (double w : {0.1, 0.5, 0.63, 2.0, 3.0}) EXPECT_NEAR(std::abs(flat.design().response(w)), 1.0, 1e-9) << w;
    iir::butterworth::low_pass odd;
    odd.order() = 5;
    odd(none);
    // Order 5 makes two pole pairs and a single pole; the single one goes to stage 0, whose
    // second-order terms stay 0.
    EXPECT_EQ(odd.design().no_stages, 3);
    EXPECT_EQ(odd.design().stages[0].c2, 0.0);
    EXPECT_EQ(odd.design().stages[0].b2, 0.0);
    struct row {
        int order, stages;
    };
    // Orders below 1 and above 50 are both designed as 50: 25 stages, or 50 for a band stop, whose
    // transform doubles the poles.
    for (const row& r : {row{0, 25}, row{-3, 25}, row{50, 25}, row{51, 25}, row{1000, 25}}) {
        iir::bessel::low_pass f;  // Bessel's roots at order 50 lose symmetry, and stay inside the stages
        f.order() = r.order;
        f(none);
        EXPECT_EQ(f.design().no_stages, r.stages) << r.order;
        iir::butterworth::band_stop b;
        b.order() = r.order;
        b(none);
        EXPECT_EQ(b.design().no_stages, 2 * r.stages) << r.order;
    }
}

TEST(iir, processing_channels_state_and_copies)
{
    auto signal = [](int channels, int n) {
        buffer<float> b(channels, n);
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < n; ++i) b(c, i) = static_cast<float>(std::sin(0.05 * i + c) + (i % 7 == 0 ? 0.5 : 0));
        return b;
    };
    const buffer<float> input = signal(18, 64);
    // Mask 1 << 1: channel 0 untouched, 1 filtered; channels 16 and up never.
    iir::butterworth::low_pass f;
    buffer<float> out;
    // Bit c of the mask selects channel c, but bits 16 and 17 have no effect. The empty output
    // takes the input's shape, and unfiltered channels arrive as plain copies.
    f(input, out, (1ul << 1) | (1ul << 16) | (1ul << 17));
    EXPECT_EQ(out(0, 10), input(0, 10));
    EXPECT_NE(out(1, 10), input(1, 10));
    EXPECT_EQ(out(16, 10), input(16, 10));
    EXPECT_EQ(out(17, 10), input(17, 10));

    // Halves in two calls equal one call; reset equals a fresh filter; copies are independent.
    iir::bessel::band_pass a, b;
    a.order() = b.order() = 7;
    buffer<float> whole = signal(2, 64), first(2, 32), second(2, 32);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 32; ++i) first(c, i) = whole(c, i), second(c, i) = whole(c, 32 + i);
    a(whole);
    b(first);
    // Copied between the halves, so it holds the state after the first; b's next call must not
    // disturb it.
    iir::bessel::band_pass copy(b);
    b(second);
    buffer<float> again(2, 32);
    // Rebuilt from the signal, because b has overwritten the second half in place.
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 32; ++i) again(c, i) = signal(2, 64)(c, 32 + i);
    copy(again);
    for (int i = 0; i < 32; ++i) {
        EXPECT_EQ(second(1, i), whole(1, 32 + i));
        EXPECT_EQ(again(1, i), whole(1, 32 + i));
    }
    b.reset();
    iir::bessel::band_pass fresh;
    fresh.order() = 7;
    buffer<float> x = signal(2, 32), y = signal(2, 32);
    b(x);
    fresh(y);
    EXPECT_EQ(x(0, 31), y(0, 31));

    // Stage counts 20 and 21 agree with the plain per-stage loop to the last bit.
    for (int order : {40, 41}) {
        iir::butterworth::low_pass g;
        g.order() = order;
        g.frequency() = 0.2;
        buffer<float> s = signal(1, 64);
        buffer<float> reference = s;
        g(s);
        const auto& d = g.design();
        std::vector<dsp::stage_state> state(static_cast<std::size_t>(d.no_stages));
        for (int i = 0; i < 64; ++i) {
            double v = reference(0, i);
            for (int k = 0; k < d.no_stages; ++k) {
                const dsp::stage& c = d.stages[k];
                dsp::stage_state& h = state[static_cast<std::size_t>(k)];
                // Floating-point addition is not associative: another grouping of this sum could
                // change the last bit and fail the exact comparison.
                const double out_v = (((c.b0 * v + c.b1 * h.x1) + c.b2 * h.x2) + c.c1 * h.y1) + c.c2 * h.y2;
                // The older values move first; setting x1 before x2 would lose the previous
                // sample.
                h.x2 = h.x1, h.x1 = v, h.y2 = h.y1, h.y1 = out_v, v = out_v;
            }
            EXPECT_EQ(s(0, i), static_cast<float>(v)) << order << " " << i;
        }
    }
    // Assignment marks only what differs; NaN always differs.
    buffer<float> none;
    iir::butterworth::low_pass p, q;
    // Both filters design first, so that a change flag seen afterwards comes from the assignment.
    p(none);
    q(none);
    p = q;
    EXPECT_FALSE(p.frequency().changed);
    q.frequency() = std::nan("");
    p = q;
    EXPECT_TRUE(p.frequency().changed);
}

}  // namespace
}  // namespace Kelvo::Zivid2
