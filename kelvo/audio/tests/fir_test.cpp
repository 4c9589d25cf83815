/*
 * Tests FIR designs against the frequency response they should have, and block filtering against
 * filtering the whole signal at once. One helper evaluates the response from the coefficients;
 * another runs the bare filter over a zero-padded signal, giving the stream that a history fed in
 * blocks must reproduce. The rest covers coefficient padding, outputs smaller than the input and
 * channel counts that change between calls.
 */
#include "kelvo/audio/fir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace Kelvo::Zivid2 {
namespace {

// The designed zero-phase response at w.
double response(const fir::filter& f, double w)
{
    // The length is odd, 2n - 1, and the coefficients are symmetric about index n - 1, so each
    // pair folds into one cosine and half of them suffice. Length 15 gives n = 8 and centre 7.
    const int n = (f.length() + 1) / 2;
    double sum = f.coefficients()[n - 1];
    for (int m = 1; m < n; ++m) sum += 2 * f.coefficients()[n - 1 + m] * std::cos(m * w);
    return sum;
}

TEST(fir, designs)
{
    struct row {
        int points, length, size;
    };
    // Fewer than 2 points count as 2. Otherwise p points give 2p - 1 coefficients, and the size
    // pads that with zeros to a multiple of 4: 9 points give 17, stored as 20.
    for (const row& r : {row{0, 3, 4}, row{1, 3, 4}, row{2, 3, 4}, row{8, 15, 16}, row{9, 17, 20}}) {
        fir::filter f(fir::low_pass(1000, 48000, r.points));
        EXPECT_EQ(f.length(), r.length) << r.points;
        EXPECT_EQ(f.size(), r.size) << r.points;
        for (int t = r.length; t < r.size; ++t) EXPECT_EQ(f.coefficients()[t], 0.0f);
    }
    // A response of 1 everywhere is a pure delay: a single 1 at the centre, index 7 of 15.
    fir::filter delay(fir::custom_pass(1.0, 8));
    for (int t = 0; t < delay.length(); ++t) EXPECT_NEAR(delay.coefficients()[t], t == 7 ? 1.0 : 0.0, 1e-6) << t;

    // 33 points: grid step pi/32; a cutoff of 6 kHz at 48 kHz is grid point 8.
    fir::filter low(fir::low_pass(6000, 48000, 33), 0.5f);
    EXPECT_NEAR(response(low, 0), 0.5, 1e-5);
    // The cutoff itself sits at half the passband gain: 0.5 times 0.5.
    EXPECT_NEAR(response(low, 8 * std::numbers::pi / 32), 0.25, 1e-5);
    fir::filter high(fir::high_pass(6000, 48000, 33));
    EXPECT_NEAR(response(high, std::numbers::pi), 1.0, 1e-5);
    EXPECT_NEAR(response(high, 0), 0.0, 1e-5);
    fir::filter band(fir::band_pass(6000, 12000, 48000, 33));
    // Grid point 12 is 9 kHz, the middle of a band that runs from point 8 to 16.
    EXPECT_NEAR(response(band, 12 * std::numbers::pi / 32), 1.0, 1e-5);

    std::vector<float> in(40, 1.0f), out(40, -7.0f);
    fir::filter f(fir::low_pass(1000, 48000, 8));
    EXPECT_EQ(f(in.data(), out.data(), 16), 0);
    EXPECT_EQ(out[0], -7.0f);
    // The bare filter writes n - size samples and returns that count: 20 - 16 = 4, and none at n =
    // 16.
    EXPECT_EQ(f(in.data(), out.data(), 20), 4);
    EXPECT_NE(out[3], -7.0f);
    EXPECT_EQ(out[4], -7.0f);
}

// The stream a history must give: out[j] = sum c[t] x[j - size + t].
std::vector<float> reference(const fir::filter& f, const std::vector<float>& x)
{
    // The zeros stand for the silence before the stream and give exactly one output per sample of
    // x.
    std::vector<float> padded(static_cast<std::size_t>(f.size()), 0.0f);
    padded.insert(padded.end(), x.begin(), x.end());
    std::vector<float> out(x.size());
    f(padded.data(), out.data(), static_cast<int>(padded.size()));
    return out;
}

TEST(fir, history_gives_the_stream_for_any_block_sizes)
{
    fir::filter f(fir::low_pass(3000, 48000, 12));  // size 24
    std::vector<float> x(200);
    for (std::size_t i = 0; i < x.size(); ++i) x[i] = static_cast<float>(std::sin(0.3 * static_cast<double>(i)) + (i % 5));
    const std::vector<float> want = reference(f, x);
    // Blocks shorter than size, counts that are no multiple of 4, one long block.
    for (const std::vector<int>& blocks : {std::vector<int>{200}, std::vector<int>{100, 100},
                                           std::vector<int>{3, 5, 7, 1, 30, 2, 50, 102}, std::vector<int>{23, 1, 24, 25, 127}}) {
        fir::history h(f);
        std::vector<float> got;
        std::size_t at = 0;
        for (int n : blocks) {
            buffer<float> in(2, n), out(2, n);
            for (int i = 0; i < n; ++i) in(0, i) = in(1, i) = x[at + static_cast<std::size_t>(i)];
            h(in, out);
            for (int i = 0; i < n; ++i) got.push_back(out(1, i));
            at += static_cast<std::size_t>(n);
        }
        ASSERT_EQ(got.size(), want.size());
        for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-4f * (1 + std::fabs(want[i]))) << i;
    }
    // A smaller output receives what fits; the stream goes on.
    fir::history h(f);
    buffer<float> in(2, 40), small(1, 10), rest(2, 40);
    for (int i = 0; i < 40; ++i) in(0, i) = in(1, i) = x[static_cast<std::size_t>(i)];
    h(in, small);
    for (int i = 0; i < 10; ++i) EXPECT_NEAR(small(0, i), want[static_cast<std::size_t>(i)], 1e-4f);
    for (int i = 0; i < 40; ++i) in(0, i) = in(1, i) = x[40 + static_cast<std::size_t>(i)];
    h(in, rest);
    // Index 39 of the second block is sample 40 + 39 of the stream, however little of the first
    // block's output was kept.
    EXPECT_NEAR(rest(1, 39), want[79], 1e-4f * (1 + std::fabs(want[79])));
}

TEST(fir, dropped_channels_come_back_silent)
{
    fir::filter f(fir::low_pass(3000, 48000, 4));
    fir::history h(f);
    buffer<float> four(4, 16), two(2, 16), out4(4, 16), out2(2, 16);
    four = 1.0f;
    two = 1.0f;
    h(four, out4);
    h(two, out2);
    EXPECT_EQ(h.no_channels(), 2);
    h(four, out4);
    fir::history fresh(f);
    buffer<float> first(4, 16);
    fresh(four, first);
    // By the formula above, output 0 depends on earlier input alone, so it shows directly whether
    // a channel kept its tail.
    EXPECT_EQ(out4(3, 0), first(3, 0));  // channel 3 starts from silence
    EXPECT_NE(out4(1, 0), first(1, 0));  // channel 1 carries its tail
    fir::history copy(h);
    EXPECT_EQ(copy.no_channels(), 4);
}

}  // namespace
}  // namespace Kelvo::Zivid2
