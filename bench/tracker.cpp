// The object tracker on a 1920x1080 UYVY picture on one thread, as the
// latency tester runs it: the default parameters, the swatch as a 640x360
// rectangle. "warm" tracks the same picture again and again (it stays in the
// cache); "cold" walks through enough pictures that each arrives from memory,
// as a decoded frame does. Goal: under 0.5 ms per cold picture.
//
// "readers" runs the baseline (SSE4.1) and the AVX2 block readers side by
// side, iterations interleaved, each on its own cold picture, next to the
// floor of any reader: one plain pass that only loads every byte of a cold
// picture. Its counters are the median of each in microseconds and the
// ratio of baseline to AVX2.
#include <benchmark/benchmark.h>
#include <immintrin.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "kelvo/bitmaps/bitmap_422.h"
#include "vision/block_reader_selection.h"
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

// The memory floor: every 16 bytes of the picture loaded once and folded
// into a value the compiler must keep.
std::uint64_t touch_every_byte(const bitmap_422<pixel_ycbcr_u8>& p)
{
    __m128i acc = _mm_setzero_si128();
    for (int y = 0; y < p.yres(); ++y) {
        const auto* row = reinterpret_cast<const __m128i*>(p.ptr(y));
        for (int i = 0; i < p.xres() * 2 / 16; ++i) acc = _mm_xor_si128(acc, _mm_loadu_si128(row + i));
    }
    return static_cast<std::uint64_t>(_mm_cvtsi128_si64(acc));
}

double median_us(std::vector<double> v)
{
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void tracker_uyvy_1080p_cold_readers(benchmark::State& state)
{
    using namespace Zurudezave::Optic;
    if (best_block_readers() != e_block_readers_avx2) {
        state.SkipWithError("no AVX2 on this processor");
        return;
    }
    std::vector<std::unique_ptr<bitmap_422<pixel_ycbcr_u8>>> pictures;
    for (int i = 0; i < cold_pictures; ++i) pictures.push_back(make_picture(2 * i));
    auto baseline_tracker = make_tracker();
    auto avx2_tracker = make_tracker();
    std::vector<double> baseline, avx2, floor;
    int next = 0, detected = 0;
    std::uint64_t folded = 0;
    using clock = std::chrono::steady_clock;
    auto us = [](clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); };
    for (auto _ : state) {
        const auto& a = *pictures[static_cast<std::size_t>(next)];
        const auto& b = *pictures[static_cast<std::size_t>((next + 1) % cold_pictures)];
        const auto& c = *pictures[static_cast<std::size_t>((next + 2) % cold_pictures)];
        next = (next + 3) % cold_pictures;
        select_block_readers(e_block_readers_baseline);
        const auto t0 = clock::now();
        const auto first = baseline_tracker(a, 0.0f);
        const auto t1 = clock::now();
        select_block_readers(e_block_readers_avx2);
        const auto second = avx2_tracker(b, 0.0f);
        const auto t2 = clock::now();
        folded += touch_every_byte(c);
        const auto t3 = clock::now();
        detected += (first.object_detected() == 1) + (second.object_detected() == 1);
        baseline.push_back(us(t1 - t0));
        avx2.push_back(us(t2 - t1));
        floor.push_back(us(t3 - t2));
        state.SetIterationTime(std::chrono::duration<double>(t2 - t1).count());
    }
    select_block_readers(best_block_readers());
    benchmark::DoNotOptimize(folded);
    if (detected != 2 * static_cast<int>(state.iterations())) state.SkipWithError("swatch not found");
    state.counters["baseline_us"] = median_us(baseline);
    state.counters["avx2_us"] = median_us(avx2);
    state.counters["read_floor_us"] = median_us(floor);
    state.counters["baseline_over_avx2"] = median_us(baseline) / median_us(avx2);
}

BENCHMARK(tracker_uyvy_1080p_warm)->Unit(benchmark::kMicrosecond);
BENCHMARK(tracker_uyvy_1080p_cold)->Unit(benchmark::kMicrosecond);
BENCHMARK(tracker_uyvy_1080p_cold_readers)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
