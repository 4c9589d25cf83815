// The MPEG-2 codes of a frame's rate and aspect, and the encoder's byte
// target per frame.
#include "codec/codecs/vantrel/rate_codes.h"

#include <gtest/gtest.h>

#include <limits>

namespace Zurudezave::ZAV::Codecs::details::video_codec_impl::vantrel {
namespace {

TEST(rate_codes, frame_rate_code_is_that_of_the_nearest_standard_rate)
{
    struct row {
        std::int32_t n, d;
        int code;
    };
    const row rows[] = {
        {24000, 1001, 1}, {24, 1, 2},     {25, 1, 3},     {30000, 1001, 4}, {30, 1, 5},  {50, 1, 6},
        {54, 1, 6},       {55, 1, 7},     {60000, 1001, 7}, {60, 1, 8},     {120, 1, 8}, {15, 1, 1},
        {0, 0, 1},        {1, 0, 8},      {-30, 1, 1},
    };
    for (const row& r : rows) EXPECT_EQ(mpeg2_frame_rate_code(r.n, r.d), r.code) << r.n << "/" << r.d;
}

TEST(rate_codes, aspect_code_is_16_by_9_only_above_14_by_9)
{
    EXPECT_EQ(mpeg2_aspect_code(16.0f / 9.0f), 3);
    EXPECT_EQ(mpeg2_aspect_code(1.5556f), 3);
    EXPECT_EQ(mpeg2_aspect_code(1.55556f), 2);
    EXPECT_EQ(mpeg2_aspect_code(4.0f / 3.0f), 2);
    EXPECT_EQ(mpeg2_aspect_code(0.0f), 2);
}

TEST(rate_codes, byte_target_follows_the_bit_rate_table)
{
    struct row {
        std::int32_t width;
        std::int64_t height;
        std::int32_t n, d;
        bool alpha;
        std::int64_t bytes;
    };
    const row rows[] = {
        // 62,208,000 pixels per second: 90 Mbit/s, raised by a quarter.
        {1920, 1080, 30000, 1001, false, 112'500'000 / 240},
        {1920, 1080, 30000, 1001, true, 140'625'000 / 240},
        // Between two points: halfway from 50 to 90 Mbit/s.
        {1440, 720, 35, 1, false, 87'500'000 / 280},
        {3840, 2160, 60, 1, false, 250'000'000 / 480},
        {7680, 4320, 240, 1, false, 875'000'000 / 1920},
        // Past the last point the rate stays at 700 Mbit/s.
        {std::numeric_limits<std::int32_t>::max(), 1 << 20, 240, 1, false, 875'000'000 / 1920},
        // The first segment reaches down to 5 Mbit/s.
        {1, 1, 1, 1, false, 6'250'002 / 8},
    };
    for (const row& r : rows)
        EXPECT_EQ(frame_byte_target(r.width, r.height, r.n, r.d, r.alpha), r.bytes) << r.width << "x" << r.height;
}

TEST(rate_codes, no_byte_target_without_a_rate_of_at_least_one_frame_per_second)
{
    EXPECT_FALSE(frame_byte_target(1920, 1080, 30, 0, false));
    EXPECT_FALSE(frame_byte_target(1920, 1080, 0, 1, false));
    EXPECT_FALSE(frame_byte_target(1920, 1080, 1, 3, false));
    EXPECT_FALSE(frame_byte_target(1920, 1080, -30, 1, false));
    EXPECT_TRUE(frame_byte_target(1920, 1080, 1, 2, false));  // rounds to 1
}

}  // namespace
}  // namespace Zurudezave::ZAV::Codecs::details::video_codec_impl::vantrel
