/*
 * Maps frame rates and aspect ratios to small codes through fixed thresholds, and a picture's size
 * and rate to a byte budget by linear interpolation in a table. The functions share no mutable
 * state, so equal inputs give equal results; the decoder relies on this when it compares set-ups.
 */
#include "codec/codecs/vantrel/rate_codes.h"

#include <cstdint>
#include <limits>

namespace Zurudezave::ZAV::Codecs::details::video_codec_impl::vantrel {

int mpeg2_frame_rate_code(std::int32_t n, std::int32_t d)
{
    // A rate over a zero denominator counts as infinitely fast when positive
    // and as no rate at all otherwise.
    if (d == 0) return n > 0 ? 8 : 1;
    // Each bound lies halfway between two standard rates.
    const float r = static_cast<float>(n) / static_cast<float>(d);
    // The bounds are tested from the fastest down, so the first one exceeded decides: 50 passes 40
    // but not 54.97 and gives 6.
    if (r > 59.97003f) return 8;
    if (r > 40.0f) return r > 54.97f ? 7 : 6;
    if (r > 29.985016f) return 5;
    if (r > 27.485016f) return 4;
    if (r > 24.5f) return 3;
    if (r > 23.988012f) return 2;
    return 1;
}

int mpeg2_aspect_code(float aspect_ratio)
{
    return aspect_ratio > 1.55556f ? 3 : 2;
}

namespace {

struct rate_point {
    std::int64_t pixel_rate;
    float megabits;
};

// Must stay in ascending order. The last point ends every search and keeps the rate flat at 700.
const rate_point rate_table[] = {
    {0, 5},
    {6'912'000, 15},
    {10'368'000, 50},
    {62'208'000, 90},
    {497'664'000, 200},
    {1'990'656'000, 500},
    {7'962'624'000, 700},
    {std::numeric_limits<std::int64_t>::max(), 700},
};

}  // namespace

std::optional<std::int64_t> frame_byte_target(std::int32_t width, std::int64_t frame_height, std::int32_t n,
                                              std::int32_t d, bool alpha)
{
    if (d <= 0) return std::nullopt;
    // Rounds to the nearest whole rate: 30000/1001 becomes 30500 / 1001 = 30.
    const std::int64_t fps = (std::int64_t(n) + d / 2) / d;
    if (fps < 1 || width <= 0 || frame_height <= 0) return std::nullopt;
    // Sizes and rates that overflow are far past the table's last point.
    std::int64_t pixel_rate;
    if (__builtin_mul_overflow(std::int64_t(width), fps, &pixel_rate) ||
        __builtin_mul_overflow(pixel_rate, frame_height, &pixel_rate))
        pixel_rate = std::numeric_limits<std::int64_t>::max();

    // For 1920 x 1080 at 30, the pixel rate is 62,208,000, which ends the third segment: t is 1
    // and the result 90 megabits.
    std::size_t i = 0;
    if (pixel_rate > rate_table[1].pixel_rate)
        while (rate_table[i + 1].pixel_rate < pixel_rate) ++i;
    const rate_point& lo = rate_table[i];
    const rate_point& hi = rate_table[i + 1];
    const float t = static_cast<float>(pixel_rate - lo.pixel_rate) / static_cast<float>(hi.pixel_rate - lo.pixel_rate);
    float megabits = lo.megabits + (hi.megabits - lo.megabits) * t;

    if (alpha) megabits *= 1.25f;
    // Those 90 megabits become 112,500,000 bits per second, and divided by 30 * 8 give 468,750
    // bytes; with alpha, 585,937.
    const auto bits_per_second = static_cast<std::int64_t>(megabits * 1.25f * 1'000'000.0f + 0.5f);
    return bits_per_second / (fps * 8);
}

}  // namespace Zurudezave::ZAV::Codecs::details::video_codec_impl::vantrel
