// The tester's 4K shrink: 3840x2160 UYVY to 1920x1080 UYVY through the
// resampler's public packed entry, against a general-purpose scaler
// (libyuv's I422Scale, bilinear) on the same picture in planar 4:2:2 form.
// Each iteration runs both, one after the other in alternating order, and
// times each side on its own; the counters give each side's time per picture
// and the ratio ours / library (below 1.0: ours is faster).
//
// "_cold" cycles through a set of pictures larger than the last-level cache,
// as a frame that has just arrived from the network is not in the cache.
#include <benchmark/benchmark.h>
#include <libyuv.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "app/resampler/resampler.h"

namespace {

constexpr int src_w = 3840, src_h = 2160, dst_w = 1920, dst_h = 1080;

struct aligned_buffer {
  explicit aligned_buffer(size_t n)
      : data(static_cast<uint8_t*>(std::aligned_alloc(64, (n + 63) / 64 * 64))) {}
  ~aligned_buffer() { std::free(data); }
  aligned_buffer(const aligned_buffer&) = delete;
  aligned_buffer& operator=(const aligned_buffer&) = delete;
  uint8_t* data;
};

// One source picture in both forms, and both outputs.
struct picture {
  picture()
      : uyvy(size_t(2) * src_w * src_h), y(size_t(src_w) * src_h), cb(size_t(src_w / 2) * src_h),
        cr(size_t(src_w / 2) * src_h), out_uyvy(size_t(2) * dst_w * dst_h), out_y(size_t(dst_w) * dst_h),
        out_cb(size_t(dst_w / 2) * dst_h), out_cr(size_t(dst_w / 2) * dst_h) {
    uint32_t seed = 12345;
    for (int r = 0; r < src_h; ++r) {
      for (int x = 0; x < src_w; ++x) {
        seed = seed * 1103515245u + 12345u;
        const uint8_t luma = uint8_t(16 + ((x + r) / 7 + (seed >> 24) % 16) % 220);
        y.data[size_t(r) * src_w + x] = luma;
        uyvy.data[(size_t(r) * src_w + x) * 2 + 1] = luma;
        if (x % 2 == 0) {
          const uint8_t u = uint8_t(64 + (x / 2 + r) % 128), v = uint8_t(200 - (x / 3 + r / 2) % 128);
          cb.data[size_t(r) * (src_w / 2) + x / 2] = u;
          cr.data[size_t(r) * (src_w / 2) + x / 2] = v;
          uyvy.data[(size_t(r) * src_w + x) * 2] = u;
          uyvy.data[(size_t(r) * src_w + x) * 2 + 2] = v;
        }
      }
    }
  }
  aligned_buffer uyvy, y, cb, cr, out_uyvy, out_y, out_cb, out_cr;
};

void ours(picture& p) {
  resampler::resample_packed_422(p.uyvy.data, 2 * src_w, src_w, src_h, p.out_uyvy.data, 2 * dst_w, dst_w, dst_h);
}

void library(picture& p) {
  libyuv::I422Scale(p.y.data, src_w, p.cb.data, src_w / 2, p.cr.data, src_w / 2, src_w, src_h, p.out_y.data, dst_w,
                    p.out_cb.data, dst_w / 2, p.out_cr.data, dst_w / 2, dst_w, dst_h, libyuv::kFilterBilinear);
}

std::vector<std::unique_ptr<picture>>& pictures(size_t count) {
  static std::vector<std::unique_ptr<picture>> set;
  while (set.size() < count) set.push_back(std::make_unique<picture>());
  return set;
}

double seconds_of(void (*fn)(picture&), picture& p) {
  const auto t0 = std::chrono::steady_clock::now();
  fn(p);
  benchmark::ClobberMemory();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// pictures_in_turn 1 keeps one picture warm; with more, each side works on a
// picture that every other picture of the set has been through since its
// last visit, so it comes from memory.
void paired(benchmark::State& state, size_t pictures_in_turn) {
  auto& set = pictures(pictures_in_turn);
  double ours_total = 0, library_total = 0;
  size_t turn = 0;
  for (auto _ : state) {
    picture& first = *set[turn % pictures_in_turn];
    picture& second = *set[(turn + pictures_in_turn / 2) % pictures_in_turn];
    double a, b;
    if (turn % 2 == 0) {
      a = seconds_of(ours, first);
      b = seconds_of(library, second);
    } else {
      b = seconds_of(library, first);
      a = seconds_of(ours, second);
    }
    ours_total += a;
    library_total += b;
    state.SetIterationTime(a + b);
    ++turn;
  }
  const double n = double(state.iterations());
  state.counters["ours_ms"] = 1e3 * ours_total / n;
  state.counters["libyuv_ms"] = 1e3 * library_total / n;
  state.counters["ours/libyuv"] = library_total > 0 ? ours_total / library_total : 0;
}

// The cold set: 4 pictures of 16.6 MB in each form, about 130 MB.
BENCHMARK_CAPTURE(paired, uyvy_3840x2160_to_1920x1080, size_t(1))->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(paired, uyvy_3840x2160_to_1920x1080_cold, size_t(4))
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
