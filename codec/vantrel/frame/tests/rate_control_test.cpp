#include "codec/vantrel/frame/rate_control.h"

#include <gtest/gtest.h>

namespace vantrel {
namespace {

rate_control with_target(std::int32_t bytes, bool single = true)
{
    rate_control r;
    r.set_target_frame_size(bytes, single);
    return r;
}

TEST(RateControl, Bands)
{
    const auto r = with_target(100000);
    EXPECT_EQ(r.target, 100000);
    EXPECT_EQ(r.upper, (std::array<std::int32_t, 5>{110000, 132000, 158400, 190080, 228096}));
    EXPECT_EQ(r.lower, (std::array<std::int32_t, 5>{90000, 72000, 57600, 46080, 36864}));
    EXPECT_EQ(with_target(100000, false).target, 50000);
    const auto huge = with_target(INT32_MAX);
    EXPECT_EQ(huge.upper[4], INT32_MAX);
    EXPECT_EQ(huge.lower[0], std::int32_t(INT32_MAX * 0.9));
    const auto negative = with_target(-5);
    EXPECT_EQ(negative.upper[0], 0);
}

TEST(RateControl, StepsByBand)
{
    std::uint16_t reset = 0;
    struct row {
        int quality;
        std::int32_t size;
        bool raised;
        int expected;
    };
    const row rows[] = {
        {80, 200000, false, 76},  // above upper[3], not upper[4]
        {80, 200000, true, 77},   // after a raise from small differences, one step less
        {80, 120000, true, 0},    // one or two steps down are not taken after such a raise
        {80, 140000, true, 0},
        {80, 140000, false, 78},
        {80, 300000, false, 75},
        {95, 10, false, 97},      // raising stops where quality + n reaches 98
        {60, 80000, false, 62},   // 61 is no quality of its own: on to 62
        {60, 50000, false, 64},
    };
    for (const auto& r : rows) {
        auto rc = with_target(100000);
        rc.raised = r.raised;
        rc.update(r.size, r.quality, false, reset);
        EXPECT_EQ(rc.pending_quality, r.expected) << r.quality << " " << r.size;
    }
}

TEST(RateControl, InsideTheBandFollowsTheAverage)
{
    std::uint16_t reset = 0;
    auto rc = with_target(100000);
    for (std::int32_t s : {100000, 100000, 99000, 105000}) rc.update(s, 93, false, reset);
    EXPECT_EQ(rc.pending_quality, 92);  // size 105000, average 101000

    auto low = with_target(100000);
    for (std::int32_t s : {104000, 104000, 104000}) low.update(s, 90, false, reset);
    low.pending_quality = 0;
    low.update(97000, 90, false, reset);
    EXPECT_EQ(low.pending_quality, 0);  // below the target, but the average above it
}

TEST(RateControl, PeaksInReferenceMode)
{
    std::uint16_t reset = 0;
    auto rc = with_target(0);
    rc.update(5000, 90, false, reset);
    EXPECT_EQ(rc.peak, 5000);
    rc.update(6000, 90, false, reset);  // a whole picture raises the peak
    EXPECT_EQ(rc.peak, 6000);
    EXPECT_EQ(rc.refresh_countdown, 5);
    EXPECT_EQ(reset, 0);
    rc.refresh_countdown = -1;
    rc.update(7000, 90, true, reset);  // a difference picture above every earlier one
    EXPECT_EQ(reset, 1);
    EXPECT_EQ(rc.peak, 6000);
    EXPECT_EQ(rc.refresh_countdown, 5);
}

TEST(RateControl, SmallDifferencePicturesRaiseTheQuality)
{
    auto rc = with_target(100000);
    for (int i = 0; i < 3; ++i) rc.check_difference_size(1000, 90, true);
    EXPECT_FALSE(rc.raised);
    rc.check_difference_size(1000, 90, true);
    EXPECT_TRUE(rc.raised);
    EXPECT_EQ(rc.pending_quality, 91);
    rc.check_difference_size(1000, 90, false);  // a whole picture starts the count again
    EXPECT_EQ(rc.delta_count, 0);
    EXPECT_FALSE(rc.raised);
}

}  // namespace
}  // namespace vantrel
