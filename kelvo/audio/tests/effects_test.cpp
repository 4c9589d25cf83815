#include "kelvo/audio/effects.h"

#include <gtest/gtest.h>

#include <cmath>

namespace Kelvo::Zivid2 {
namespace {

// A square wave of the given peak: its level is the peak at loud levels.
buffer<float> square(int channels, int n, float peak)
{
    buffer<float> b(channels, n);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < n; ++i) b(c, i) = i % 2 ? -peak : peak;
    return b;
}

TEST(effects, compressor_ramps_towards_its_target)
{
    effects::compressor_limiter passing;
    buffer<float> loud = square(2, 480, 1.0f);
    passing(loud, 48000);
    EXPECT_EQ(loud(1, 479), -1.0f);  // threshold 50 dB: nothing is above it

    effects::compressor_limiter c;
    c.threshold() = -20;
    c.compression_ratio() = 4;
    c.attack() = 50;
    buffer<float> block = square(10, 480, 1.0f);  // 10 ms at 48 kHz, 0 dB
    c(block, 48000);
    EXPECT_NEAR(c.channel_gain(0), -3.0f, 1e-5);
    EXPECT_EQ(block(0, 0), 1.0f);
    // The ramp ends one step short of 10^(-3/20), about 0.7079: that gain opens the next block.
    const double end = std::pow(10.0, -3.0 * 0.05);
    EXPECT_NEAR(std::fabs(block(0, 479)), 1.0 + (end - 1.0) * 479.0 / 480.0, 1e-5);
    EXPECT_EQ(block(8, 479), -1.0f);  // channels from 8 on untouched
    EXPECT_EQ(block(9, 100), 1.0f);

    c.channel_mask() = 0;
    buffer<float> kept = square(2, 480, 1.0f);
    c(kept, 48000);
    EXPECT_EQ(kept(0, 479), -1.0f);
    c.channel_mask() = 0xFFFFFFFF;
    buffer<float> again = square(2, 480, 1.0f);
    c(again, 48000);  // restarted from 0 dB
    EXPECT_EQ(again(0, 0), 1.0f);
    EXPECT_NEAR(c.channel_gain(0), -3.0f, 1e-5);
}

TEST(effects, agc_steps)
{
    effects::agc a;
    buffer<float> quiet = square(1, 48000, std::pow(10.0f, -6.0f / 20));
    a(quiet, 48000);
    EXPECT_EQ(a.current_gain(), 0.0f);  // 6 dB needed does not exceed 0 + 12
    EXPECT_NEAR(std::fabs(quiet(0, 47999)), std::pow(10.0f, -6.0f / 20), 1e-6);
    // A level of -20 dB (a quiet square wave's level is its peak times the square root of 2):
    // the gain rises 6 dB per second while the needed 20 dB exceeds it by more than 12.
    const float peak = 0.1f / std::sqrt(2.0f);
    const float want[] = {6, 12, 12};
    for (const float w : want) {
        buffer<float> low = square(1, 48000, peak);
        a(low, 48000);
        EXPECT_NEAR(a.current_gain(), w, 1e-3);
    }
    buffer<float> silence(1, 24000);
    silence = 0.0f;
    a(silence, 48000);
    EXPECT_NEAR(a.current_gain(), 9.0f, 1e-3);  // -60 dB is silence: back towards 0 at 6 dB/s
    a.enabled() = false;
    buffer<float> in = square(2, 100, 0.3f), out(2, 100);
    a(out, in, 48000);
    EXPECT_EQ(a.current_gain(), 0.0f);
    EXPECT_EQ(out(1, 99), in(1, 99));
}

TEST(effects, noise_gate_hysteresis_and_channels)
{
    effects::noise_gate g;
    g.enabled() = true;
    buffer<float> open = square(18, 64, 0.003f);  // level 0.0042, inside the band: stays open
    g(open);
    EXPECT_FALSE(g.closed(0));
    buffer<float> quiet = square(18, 64, 0.001f);  // level 0.0014, below about 0.0015849: closes, fading 1 to 0
    g(quiet);
    EXPECT_TRUE(g.closed(0));
    EXPECT_EQ(quiet(0, 0), 0.001f);
    EXPECT_LT(std::fabs(quiet(0, 63)), 0.0001f);
    EXPECT_EQ(quiet(17, 63), -0.001f);  // channels from 16 on untouched
    buffer<float> still = square(18, 64, 0.004f);  // level 0.0057, below about 0.0063096: stays closed
    g(still);
    EXPECT_EQ(still(0, 10), 0.0f);
    buffer<float> loud = square(2, 64, 0.01f);  // opens; 2 channels clear the flags of 2 to 15
    g(loud);
    EXPECT_FALSE(g.closed(0));
    EXPECT_FALSE(g.closed(5));
    EXPECT_EQ(loud(0, 0), 0.0f);
    effects::noise_gate copy(g);
    EXPECT_TRUE(copy.enabled());
}

}  // namespace
}  // namespace Kelvo::Zivid2
