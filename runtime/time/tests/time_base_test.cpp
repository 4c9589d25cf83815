/*
 * Checks both ways of getting wall-clock time: from the precise clock, and from the counter scaled
 * onto a snapshot. The tests of the counter path work on a snapshot of their own, either a copy
 * with the precise clock removed or one filled in by hand, so the shared snapshot stays as it is.
 * The other tests read the live platform clocks.
 */
#include "runtime/time/time_base.h"

#include <gtest/gtest.h>

using namespace Zurudezave::ZAV::Zivurav;

namespace {
constexpr int64_t epoch = platform::file_time_epoch_offset;
constexpr int64_t seconds_per_day = 86'400;
}  // namespace

TEST(time_base, precise_clock_gives_system_file_time_since_1970)
{
    ASSERT_NE(time_base().precise_clock, nullptr);
    // The reading is bracketed by two of the system clock, which works as long as nobody sets the
    // time back in between.
    const int64_t before = platform::system_file_time();
    const int64_t now = utc_now_100ns();
    const int64_t after = platform::system_file_time();
    EXPECT_GE(now, before - epoch);
    EXPECT_LE(now, after - epoch);
}

TEST(time_base, frequency_is_cached_and_taken_into_the_snapshot)
{
    EXPECT_EQ(qpc_frequency(), 10'000'000);
    EXPECT_EQ(time_base().frequency, qpc_frequency());
    EXPECT_LE(time_base().start_counter, qpc_now());
}

TEST(time_base, counter_path_starts_at_load_time_and_does_not_go_back)
{
    time_base_snapshot base = time_base();
    // A null precise clock is what sends utc_now_100ns down the counter path.
    base.precise_clock = nullptr;
    const int64_t first = utc_now_100ns(base);
    const int64_t second = utc_now_100ns(base);
    EXPECT_GE(first, base.start_file_time - epoch);
    EXPECT_GE(second, first);
    // Follows the wall clock closely while nobody sets the system time.
    EXPECT_NEAR(double(first), double(platform::system_file_time() - epoch), 10.0 * 10'000'000);
}

TEST(time_base, counter_path_is_exact_over_days_and_centuries)
{
    struct counter_case {
        int64_t frequency;
        int64_t elapsed_seconds;
        int64_t extra_ticks;
    };
    const counter_case cases[] = {
        {10'000'000, 0, 0},
        {10'000'000, 0, 9'999'999},
        {10'000'000, 26 * 3'600, 1},  // just past the point where scaling first overflows
        {10'000'000, 5 * seconds_per_day, 1'234'567},
        {10'000'000, 300 * 365 * seconds_per_day, 7},
        {3'579'545, 0, 3'579'544},
        {3'579'545, 7 * seconds_per_day, 1'000'000},
        {3'579'545, 400 * 365 * seconds_per_day, 3'579'544},
        {24'000'000, 200 * 365 * seconds_per_day, 23'999'999},
    };
    for (const counter_case& c : cases) {
        SCOPED_TRACE(testing::Message() << "frequency " << c.frequency << ", " << c.elapsed_seconds << " s + "
                                        << c.extra_ticks);
        time_base_snapshot base;
        base.start_file_time = 133'000'000'000'000'000;  // a moment in 2022
        base.frequency = c.frequency;
        base.start_counter = 123'456'789;
        const int64_t elapsed = c.elapsed_seconds * c.frequency + c.extra_ticks;
        // One 128-bit multiplication over the whole elapsed time is the reference for the split
        // calculation. At 3,579,545 Hz the division does not come out even: 3,579,544 ticks make
        // 9,999,997.2 units, cut to 9,999,997.
        const int64_t expected =
            int64_t(__int128(elapsed) * 10'000'000 / c.frequency) + base.start_file_time - epoch;
        EXPECT_EQ(utc_100ns_from_counter(base, base.start_counter + elapsed), expected);
        // At 10 MHz one tick is exactly one 100-ns unit, so the reference itself can be checked
        // without scaling.
        if (c.frequency == 10'000'000) {
            EXPECT_EQ(expected, base.start_file_time - epoch + elapsed);
        }
    }
}
