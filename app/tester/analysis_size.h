#pragma once
// The size the latency test's analysis looks at: a picture of more than
// 1920 x 1080 pixels is shrunk to fit within 1920 x 1080, its shape kept up
// to even sizes; anything of at most that many pixels, even wider than 1920
// or taller than 1080, is analysed as it is.
#include <cstdint>

namespace latency_app {

struct picture_size {
    int32_t width;
    int32_t height;
    bool operator==(const picture_size&) const = default;
};

inline constexpr int64_t max_analysis_pixels = int64_t{1920} * 1080;

inline picture_size analysis_size(int32_t width, int32_t height) {
    int64_t w = width, h = height;
    if (w * h <= max_analysis_pixels) return {width, height};
    if (w > 1920) {
        h = (h * 1920 / w) & ~int64_t{1};
        w = 1920;
    }
    if (h > 1080) {
        w = (w * 1080 / h) & ~int64_t{1};
        h = 1080;
    }
    return {static_cast<int32_t>(w), static_cast<int32_t>(h)};
}

// A UYVY line of width pixels, rounded up to 16 bytes.
inline int32_t uyvy_stride(int32_t width) { return (2 * width + 15) & ~15; }

}  // namespace latency_app
