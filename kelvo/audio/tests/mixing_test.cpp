/*
 * Pins down the mixing functions on small blocks whose results can be worked out by hand. The
 * first test covers gain ramps, which go through copy() and mix(), and the in-place scale(). The
 * second covers the vu() level, and the last the decibel helpers. Most expected values are exact
 * binary fractions, so they are compared with plain equality.
 */
#include "kelvo/audio/mixing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "kelvo/audio/utils.h"

namespace Kelvo::Zivid2 {
namespace {

TEST(mixing, ramps_and_constant_gains)
{
    const std::vector<float> ones(8, 1.0f);
    std::vector<float> out(8, 9.0f);
    // Strides are in bytes, so 16 is one row of four floats. Sample k gets gain k / 4: the end
    // gain 1.0 is not reached here but belongs to the first sample of the next block.
    mixing::copy(ones.data(), 16, out.data(), 16, 4, 2, 0.0f, 1.0f);  // two rows ramp alike
    EXPECT_EQ(out, (std::vector<float>{0, 0.25f, 0.5f, 0.75f, 0, 0.25f, 0.5f, 0.75f}));
    struct row {
        float gain;
        float want;
    };
    // Gains a hair away from 0 or 1 must give exactly 0 or 1, while 2.0 shows that gains above 1
    // are not clamped.
    for (const row& r : {row{0.0000005f, 0.0f}, row{0.9999995f, 1.0f}, row{2.0f, 2.0f}}) {
        mixing::copy(ones.data(), 0, out.data(), 0, 8, 1, r.gain, r.gain);
        EXPECT_EQ(out[7], r.want) << r.gain;
    }
    const std::vector<float> nan(4, std::numeric_limits<float>::quiet_NaN());
    std::vector<float> kept(4, 3.0f);
    // NaN times 0 is NaN, so the target keeps its 3.0 only if a zero gain adds nothing at all.
    mixing::mix(nan.data(), 0, kept.data(), 0, 4, 1, 0.0f);
    EXPECT_EQ(kept, std::vector<float>(4, 3.0f));
    mixing::mix(ones.data(), 0, kept.data(), 0, 4, 1, 1.0f, 0.0f);
    EXPECT_EQ(kept, (std::vector<float>{4, 3.75f, 3.5f, 3.25f}));
    // Blocks chain: a ramp over 8 equals two ramps over the halves.
    std::vector<float> whole(8), halves(8);
    mixing::copy(ones.data(), 0, whole.data(), 0, 8, 1, 0.5f, 1.5f);
    // Both halves step by 0.125 like the whole ramp, and the second starts at the gain where the
    // first ended.
    mixing::copy(ones.data(), 0, halves.data(), 0, 4, 1, 0.5f, 1.0f);
    mixing::copy(ones.data(), 0, halves.data() + 4, 0, 4, 1, 1.0f, 1.5f);
    EXPECT_EQ(whole, halves);
    std::vector<float> s(4, 3.0f);
    scale(s.data(), 4, 1.0f);
    EXPECT_EQ(s[0], 3.0f);
    scale(s.data(), 4, 0.0f);
    EXPECT_EQ(s[3], 0.0f);
}

TEST(mixing, levels)
{
    std::vector<float> loud(8), quiet(8), offset(8, 0.5f);
    for (int i = 0; i < 8; ++i) {
        loud[static_cast<std::size_t>(i)] = i % 2 ? -1.0f : 1.0f;
        quiet[static_cast<std::size_t>(i)] = i % 2 ? -0.1f : 0.1f;
    }
    // Three samples give 0 and, further down, seven give the level of the first four: only whole
    // groups of four count.
    EXPECT_EQ(mixing::vu(loud.data(), 3), 0.0f);
    EXPECT_EQ(mixing::vu(loud.data(), 8), 1.0f);
    // An RMS of 0.1 reads as 0.1 * sqrt(2). By the same rule the loud block would read 1.414, so
    // its expected 1.0 shows the upper limit.
    EXPECT_NEAR(mixing::vu(quiet.data(), 8), 0.1414, 1e-4);
    EXPECT_EQ(mixing::vu(offset.data(), 8), 0.0f);  // a constant offset is no level
    std::vector<float> tail = quiet;
    tail[4] = tail[5] = tail[6] = 100.0f;
    EXPECT_EQ(mixing::vu(tail.data(), 7), mixing::vu(quiet.data(), 4));
}

TEST(mixing, decibels)
{
    EXPECT_DOUBLE_EQ(utils::db::ratio(20), 10.0);
    EXPECT_NEAR(utils::ratio::db(0.5), -6.0206, 1e-4);
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(utils::db::inf(inf), 1);
    EXPECT_EQ(utils::db::inf(std::nan("")), 1);
    EXPECT_EQ(utils::ratio::inf(-inf), -1);
    EXPECT_EQ(utils::db::inf(0.0), 0);
}

}  // namespace
}  // namespace Kelvo::Zivid2
