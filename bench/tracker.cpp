// The object tracker on a 1920x1080 UYVY picture on one thread, as the
// latency tester runs it: the default parameters, the swatch as a 640x360
// rectangle. "warm" tracks the same picture again and again (it stays in the
// cache); "cold" walks through enough pictures that each arrives from memory,
// as a decoded frame does. Goal: under 1 ms per picture.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "kelvo/bitmaps/bitmap_422.h"
#include "vision/object_tracking.h"

namespace {

using Kelvo::Bitmaps::bitmap_422;
using Kelvo::Bitmaps::pixel_ycbcr_u8;

constexpr int width = 1920, height = 1080;
constexpr int cold_pictures = 24;  // 24 x 4 MB, well past the last-level cache

std::unique_ptr<bitmap_422<pixel_ycbcr_u8>> make_picture(int shift)
{
    auto p = std::make_unique<bitmap_422<pixel_ycbcr_u8>>();
    p->resize(width, height);
    std::uint32_t noise = 0x2545F491u + static_cast<std::uint32_t>(shift);
    for (int y = 0; y < height; ++y) {
        pixel_ycbcr_u8* row = p->ptr(y);
        for (int x = 0; x < width / 2; ++x) {
            noise = noise * 1664525u + 1013904223u;
            const bool inside = 2 * x >= 500 + shift && 2 * x < 1140 + shift && y >= 300 && y < 660;
            const auto n = static_cast<std::uint8_t>(noise >> 29);  // a little sensor noise
            row[x] = inside ? pixel_ycbcr_u8{static_cast<std::uint8_t>(113 + n), 140, static_cast<std::uint8_t>(156 - n), 141}
                            : pixel_ycbcr_u8{static_cast<std::uint8_t>(82 + n), 130, static_cast<std::uint8_t>(63 + n), 131};
        }
    }
    return p;
}

Zurudezave::Optic::object_tracking make_tracker()
{
    Zurudezave::Optic::object_tracking t(8.0f);
    t.enabled() = true;
    return t;
}

void tracker_uyvy_1080p_warm(benchmark::State& state)
{
    const auto picture = make_picture(0);
    auto tracker = make_tracker();
    int detected = 0;
    for (auto _ : state) {
        const auto info = tracker(*picture, 0.0f);
        detected += info.object_detected() == 1;
        benchmark::DoNotOptimize(info);
    }
    if (detected != static_cast<int>(state.iterations())) state.SkipWithError("swatch not found");
    state.SetItemsProcessed(state.iterations());
}

void tracker_uyvy_1080p_cold(benchmark::State& state)
{
    std::vector<std::unique_ptr<bitmap_422<pixel_ycbcr_u8>>> pictures;
    for (int i = 0; i < cold_pictures; ++i) pictures.push_back(make_picture(2 * i));
    auto tracker = make_tracker();
    int next = 0, detected = 0;
    for (auto _ : state) {
        const auto info = tracker(*pictures[static_cast<std::size_t>(next)], 0.0f);
        next = (next + 1) % cold_pictures;
        detected += info.object_detected() == 1;
        benchmark::DoNotOptimize(info);
    }
    if (detected != static_cast<int>(state.iterations())) state.SkipWithError("swatch not found");
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(tracker_uyvy_1080p_warm)->Unit(benchmark::kMicrosecond);
BENCHMARK(tracker_uyvy_1080p_cold)->Unit(benchmark::kMicrosecond);

}  // namespace
