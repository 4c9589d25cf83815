// The vision toolbox at 1080p. "corners/<picture>" runs the corner detector
// on a 4:2:2 frame and OpenCV's FAST (9 of 16, threshold 70, with
// suppression) on the same frame's luma plane, one row per picture: the
// bench's own scene (shading under random rectangles), a checkerboard, random
// filled rectangles on grey and photo-like noise. Each iteration runs both,
// the order swapped every iteration so that both see the same moment's load;
// the counters are the median of each in milliseconds and "ratio", the median
// of the iterations' ours / OpenCV (goal: at most 1.0).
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

// Squares of 40 pixels in two levels: long straight edges, corners only
// where the edges meet.
std::vector<std::uint8_t> checkerboard()
{
    std::vector<std::uint8_t> y(static_cast<std::size_t>(width * height));
    for (int r = 0; r < height; ++r)
        for (int c = 0; c < width; ++c) y[static_cast<std::size_t>(r * width + c)] = ((r / 40 + c / 40) & 1) ? 200 : 40;
    return y;
}

// Rectangles of every level and size up to 120 pixels on flat grey,
// overlapping: thousands of corners of every contrast.
std::vector<std::uint8_t> rectangles(unsigned seed)
{
    std::vector<std::uint8_t> y(static_cast<std::size_t>(width * height), 128);
    std::mt19937 rng(seed);
    for (int k = 0; k < 3000; ++k) {
        const int x0 = static_cast<int>(rng() % width), y0 = static_cast<int>(rng() % height);
        const int w = 4 + static_cast<int>(rng() % 117), h = 4 + static_cast<int>(rng() % 117);
        const auto v = static_cast<std::uint8_t>(rng() % 256);
        for (int r = y0; r < std::min(height, y0 + h); ++r)
            for (int c = x0; c < std::min(width, x0 + w); ++c) y[static_cast<std::size_t>(r * width + c)] = v;
    }
    return y;
}

// Value noise summed over octaves of 256 down to 2 pixels, each octave 0.85
// the amplitude of the one above, through a steep S-curve, with a little
// sensor grain: flat patches, soft and hard edges and fine texture, as in a
// contrasty photograph.
std::vector<std::uint8_t> photo_noise(unsigned seed)
{
    std::mt19937 rng(seed);
    std::vector<float> sum(static_cast<std::size_t>(width * height), 0.0f);
    float amplitude = 1.0f;
    for (int cell = 256; cell >= 2; cell /= 2, amplitude *= 0.85f) {
        const int gw = width / cell + 2, gh = height / cell + 2;
        std::vector<float> grid(static_cast<std::size_t>(gw * gh));
        for (float& g : grid) g = static_cast<float>(rng() % 1024) / 1023.0f;
        for (int r = 0; r < height; ++r) {
            const int gy = r / cell;
            const float fy = static_cast<float>(r % cell) / static_cast<float>(cell);
            for (int c = 0; c < width; ++c) {
                const int gx = c / cell;
                const float fx = static_cast<float>(c % cell) / static_cast<float>(cell);
                const float* g = grid.data() + gy * gw + gx;
                const float top = g[0] + (g[1] - g[0]) * fx, bottom = g[gw] + (g[gw + 1] - g[gw]) * fx;
                sum[static_cast<std::size_t>(r * width + c)] += amplitude * (top + (bottom - top) * fy);
            }
        }
    }
    const auto [lo, hi] = std::minmax_element(sum.begin(), sum.end());
    const float mid = (*lo + *hi) / 2, half = (*hi - *lo) / 2;
    std::vector<std::uint8_t> y(sum.size());
    for (std::size_t i = 0; i < sum.size(); ++i) {
        const float v = 128.0f + 127.0f * std::tanh(5.0f * (sum[i] - mid) / half) +
                        static_cast<float>(static_cast<int>(rng() % 9) - 4);
        y[i] = static_cast<std::uint8_t>(std::clamp(v, 0.0f, 255.0f));
    }
    return y;
}

std::vector<std::uint8_t> picture(int kind)
{
    switch (kind) {
    case 0: return scene(1);
    case 1: return checkerboard();
    case 2: return rectangles(5);
    default: return photo_noise(6);
    }
}

void corners(benchmark::State& state, int kind)
{
    const auto luma = picture(kind);
    const auto frame = to_422(luma);
    cv::Mat plane(height, width, CV_8UC1, const_cast<std::uint8_t*>(luma.data()));
    Zurudezave::Optic::corner::detection ours;
    std::vector<cv::KeyPoint> theirs;
    std::vector<double> t_ours, t_theirs, ratios;
    using clock = std::chrono::steady_clock;
    bool ours_first = true;
    for (auto _ : state) {
        auto run_ours = [&] {
            const auto a = clock::now();
            ours = frame;
            return std::chrono::duration<double, std::milli>(clock::now() - a).count();
        };
        auto run_theirs = [&] {
            const auto a = clock::now();
            cv::FAST(plane, theirs, 70, true, cv::FastFeatureDetector::TYPE_9_16);
            benchmark::DoNotOptimize(theirs.data());
            return std::chrono::duration<double, std::milli>(clock::now() - a).count();
        };
        double o = 0, t = 0;
        if (ours_first) {
            o = run_ours();
            t = run_theirs();
        } else {
            t = run_theirs();
            o = run_ours();
        }
        ours_first = !ours_first;
        t_ours.push_back(o);
        t_theirs.push_back(t);
        if (t > 0) ratios.push_back(o / t);
        state.SetIterationTime(o / 1000.0);
    }
    state.counters["ours_ms"] = median(t_ours);
    state.counters["opencv_ms"] = median(t_theirs);
    state.counters["ratio"] = median(ratios);
    state.counters["ours_corners"] = ours.no_features;
    state.counters["opencv_corners"] = static_cast<double>(theirs.size());
}
BENCHMARK_CAPTURE(corners, scene, 0)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(100);
BENCHMARK_CAPTURE(corners, checkerboard, 1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(100);
BENCHMARK_CAPTURE(corners, rectangles, 2)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(100);
BENCHMARK_CAPTURE(corners, photo_noise, 3)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(100);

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
