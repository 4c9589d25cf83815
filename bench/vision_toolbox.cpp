// The vision toolbox at 1080p. "corners" runs the corner detector on a 4:2:2
// frame and OpenCV's FAST (9 of 16, threshold 70, with suppression) on the
// same frame's luma plane, iterations interleaved; its counters are the
// median of each in milliseconds and their ratio (goal: at most 1.0).
// Motion estimation (a 3-pixel move of a smooth picture) and colour matching
// are timed beside it, without a peer.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/features2d.hpp>

#include "kelvo/bitmaps/bitmap.h"
#include "kelvo/bitmaps/bitmap_422.h"
#include "vision/color_matching.h"
#include "vision/corner_detection.h"
#include "vision/motion_estimation.h"

namespace {

using namespace Kelvo::Bitmaps;
constexpr int width = 1920, height = 1080;

// A textured scene: smooth shading with random rectangles, some hundreds of
// corners at threshold 70.
std::vector<std::uint8_t> scene(unsigned seed, int shift = 0, int rectangles = 600)
{
    std::vector<std::uint8_t> y(static_cast<std::size_t>(width * height));
    std::mt19937 rng(seed);
    for (int r = 0; r < height; ++r)
        for (int c = 0; c < width; ++c)
            y[static_cast<std::size_t>(r * width + c)] =
                static_cast<std::uint8_t>(110 + 40 * std::sin((c - shift) / 37.0) * std::cos(r / 29.0));
    for (int k = 0; k < rectangles; ++k) {
        const int x0 = static_cast<int>(rng() % width), y0 = static_cast<int>(rng() % height);
        const int w = 4 + static_cast<int>(rng() % 60), h = 4 + static_cast<int>(rng() % 60);
        const auto v = static_cast<std::uint8_t>(rng() % 2 ? 10 + rng() % 30 : 200 + rng() % 50);
        for (int r = y0; r < std::min(height, y0 + h); ++r)
            for (int c = x0 + shift; c < std::min(width, x0 + shift + w); ++c) y[static_cast<std::size_t>(r * width + c)] = v;
    }
    return y;
}

bitmap_422<pixel_ycbcr_u8> to_422(const std::vector<std::uint8_t>& y, int chroma_spread = 0)
{
    bitmap_422<pixel_ycbcr_u8> f;
    f.resize(width, height);
    for (int r = 0; r < height; ++r)
        for (int p = 0; p < width / 2; ++p) {
            const std::uint8_t a = y[static_cast<std::size_t>(r * width + 2 * p)], b = y[static_cast<std::size_t>(r * width + 2 * p + 1)];
            f.ptr(r)[p] = {static_cast<std::uint8_t>(128 + (a - 128) * chroma_spread / 100), a,
                           static_cast<std::uint8_t>(128 - (b - 128) * chroma_spread / 100), b};
        }
    return f;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

void corners(benchmark::State& state)
{
    const auto luma = scene(1);
    const auto frame = to_422(luma);
    cv::Mat plane(height, width, CV_8UC1, const_cast<std::uint8_t*>(luma.data()));
    auto detector = cv::FastFeatureDetector::create(70, true, cv::FastFeatureDetector::TYPE_9_16);
    Zurudezave::Optic::corner::detection ours;
    std::vector<cv::KeyPoint> theirs;
    std::vector<double> t_ours, t_theirs;
    using clock = std::chrono::steady_clock;
    for (auto _ : state) {
        const auto a = clock::now();
        ours = frame;
        const auto b = clock::now();
        cv::FAST(plane, theirs, 70, true, cv::FastFeatureDetector::TYPE_9_16);
        const auto c = clock::now();
        benchmark::DoNotOptimize(theirs.data());
        t_ours.push_back(std::chrono::duration<double, std::milli>(b - a).count());
        t_theirs.push_back(std::chrono::duration<double, std::milli>(c - b).count());
        state.SetIterationTime(std::chrono::duration<double>(b - a).count());
    }
    (void)detector;
    const double mo = median(t_ours), mt = median(t_theirs);
    state.counters["ours_ms"] = mo;
    state.counters["opencv_ms"] = mt;
    state.counters["ratio"] = mt > 0 ? mo / mt : 0;
    state.counters["ours_corners"] = ours.no_features;
    state.counters["opencv_corners"] = static_cast<double>(theirs.size());
}
BENCHMARK(corners)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(60);

void motion_estimation(benchmark::State& state)
{
    // Smooth shading only: Gauss-Newton on whole-pixel samples needs
    // gradients wider than the motion.
    const auto a = scene(2, 0, 0), b = scene(2, 3, 0);
    bitmap<pixel_y_u8> pa, pb;
    pa.reference(reinterpret_cast<const pixel_y_u8*>(a.data()), width, height);
    pb.reference(reinterpret_cast<const pixel_y_u8*>(b.data()), width, height);
    Zurudezave::Optic::motion::estimation m;
    for (auto _ : state) m(pa, pb);
    state.counters["iterations"] = m.iterations();
    state.counters["tx"] = m.tx();
}
BENCHMARK(motion_estimation)->Unit(benchmark::kMillisecond)->Iterations(3);

void color_matching(benchmark::State& state)
{
    const auto frame = to_422(scene(3), 20), reference = to_422(scene(4), 40);
    float saturation = 0;
    for (auto _ : state) saturation = Zurudezave::Optic::color_matching(frame, reference).saturation();
    state.counters["saturation"] = saturation;
}
BENCHMARK(color_matching)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
