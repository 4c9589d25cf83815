#pragma once
// The resampler's arithmetic written out one sample at a time, to hold the
// vector bodies against: 16.16 positions, 6-bit weights, truncating blends,
// the row choice and the Y'CbCr to RGB rule.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace resampler_test {

inline int blend(int a, int b, int weight) { return (a * (64 - weight) + b * weight) >> 6; }
inline int fixed(float v) { return int(v * 65536.0f); }

struct tap {
  int index;
  int weight;
};

// Sample k of a row of `count` samples at first + k x step, clamped so that
// both taps lie in the row.
inline tap tap_at(int first, int step, int k, int count) {
  const int64_t limit = int64_t(count - 1) * 65536 - 1;
  const int64_t p = std::clamp<int64_t>(int64_t(first) + int64_t(k) * step, 0, limit);
  return {int(p >> 16), int((p >> 10) & 63)};
}

struct rows {
  int upper;
  int lower;
  int weight;
};

inline rows rows_at(int64_t position, int shift, int count) {
  int weight = int((position >> (shift - 6)) & 63);
  int64_t upper = position >> shift, lower = upper + 1;
  if (weight >= 62) {
    ++upper;
    weight = 0;
  }
  auto clamp = [count](int64_t r) { return int(std::clamp<int64_t>(r, 0, count - 1)); };
  return {clamp(upper), clamp(lower), weight};
}

struct rgb_matrix {
  int kr, kgb, kgr, kb;
};
constexpr rgb_matrix bt601{102, 25, 52, 128};
constexpr rgb_matrix bt709{115, 14, 34, 128};

inline void to_rgb(int y, int cb, int cr, const rgb_matrix& k, uint8_t out[3]) {
  const int t = 74 * y - 1192;
  auto clip = [](int v) { return uint8_t(std::clamp(v >> 6, 0, 255)); };
  out[0] = clip(t + k.kr * (cr - 128));
  out[1] = clip(t - k.kgb * (cb - 128) - k.kgr * (cr - 128));
  out[2] = clip(t + k.kb * (cb - 128));
}

}  // namespace resampler_test
