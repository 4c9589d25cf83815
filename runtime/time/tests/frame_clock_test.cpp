/*
 * Checks the pacing clock against exact tick counts worked out for a counter of 10,000,000 ticks
 * per second. Hand-picked counter times go through advance_at, so those results do not depend on
 * the speed of the machine; one test reads the real counter through advance. The due time builds
 * up in next from call to call, so a test that wants a fresh start on the same clock sets it back
 * to 0.
 */
#include "runtime/time/frame_clock.h"

#include "runtime/time/time_base.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

using namespace Zurudezave::ZAV::Zivurav;

TEST(frame_clock, period_follows_the_rate_offset_on_a_10_mhz_counter)
{
    ASSERT_EQ(qpc_frequency(), 10'000'000);
    // The clock second is first rounded to whole microseconds: 8.0 gives 992,000 and so 9,920,000
    // ticks, while 0.0004 gives 999,999.6, which rounds back to 1,000,000.
    const struct {
        double offset_ms;
        int32_t period;
    } cases[] = {{8.0, 9'920'000}, {0.0, 10'000'000}, {-5.0, 10'050'000}, {0.0004, 10'000'000}};
    for (const auto& c : cases) {
        const frame_clock clock(c.offset_ms);
        EXPECT_EQ(clock.period, c.period) << c.offset_ms;
        EXPECT_EQ(clock.next, 0);
        EXPECT_EQ(clock.rate_offset, c.offset_ms);
    }
}

TEST(frame_clock, advance_moves_the_due_time_by_the_share_of_a_clock_second)
{
    frame_clock clock(8.0);
    // b of 0 counts as 1.
    EXPECT_EQ(clock.advance_at(1'000, 1, 0), 1'000);
    EXPECT_EQ(clock.next, 1'000 + 9'920'000);
    // a above b moves on by one clock second, no more.
    clock.next = 0;
    EXPECT_EQ(clock.advance_at(5'000, 5, 2), 5'000);
    EXPECT_EQ(clock.next, 5'000 + 9'920'000);
}

TEST(frame_clock, calls_within_one_frame_return_due_times_one_frame_apart)
{
    frame_clock clock(8.0);
    // 30000/1001 frames per second: (9,920,000 x 1001 + 15,000) / 30,000.
    const int64_t frame = 330'997;
    // The first call returns its own time and makes 331,997 the next due time; the two later calls
    // come early and get 331,997 and 662,994.
    const int64_t first = clock.advance_at(1'000, 1'001, 30'000);
    const int64_t second = clock.advance_at(1'010, 1'001, 30'000);
    const int64_t third = clock.advance_at(1'020, 1'001, 30'000);
    EXPECT_EQ(first, 1'000);
    EXPECT_EQ(second, first + frame);
    EXPECT_EQ(third, first + 2 * frame);
    // A caller that comes late is stamped with now, and pacing restarts there.
    EXPECT_EQ(clock.advance_at(5'000'000, 1'001, 30'000), 5'000'000);
    EXPECT_EQ(clock.next, 5'000'000 + frame);
}

TEST(frame_clock, advance_on_the_counter_paces_whole_clock_seconds)
{
    frame_clock clock(8.0);
    const int64_t before = qpc_now();
    const int64_t first = clock.advance(1, 1);
    const int64_t second = clock.advance(1, 1);
    EXPECT_GE(first, before);
    // Holds while the second call comes within 9,920,000 ticks, or 0.992 s, of the first.
    EXPECT_EQ(second, first + clock.period);
}

TEST(frame_clock, widest_period_and_share_do_not_overflow)
{
    frame_clock clock(0.0);
    clock.period = std::numeric_limits<int32_t>::max();
    // With this share the sum before the division peaks at 2^63 - 2^32, just inside a signed
    // 64-bit value.
    const uint32_t most = std::numeric_limits<uint32_t>::max();
    EXPECT_EQ(clock.advance_at(0, most, most), 0);
    EXPECT_EQ(clock.next, std::numeric_limits<int32_t>::max());
    clock.next = 0;
    // (P x (D - 1) + D / 2) / D is P again when D = 2P + 1.
    clock.advance_at(0, most - 1, most);
    EXPECT_EQ(clock.next, std::numeric_limits<int32_t>::max());
}
