// The one-byte and the Cb, Cr pair tables: their layout choice and the
// values the line resampler makes from them, at the right edge and for the
// large downscales where a window cannot hold every tap.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "app/resampler/resample_table.h"
#include "app/resampler/tests/guarded_buffer.h"
#include "app/resampler/tests/reference_yuv.h"

namespace {

using namespace resampler;
using resampler_test::blend;

struct aligned_bytes {
  explicit aligned_bytes(size_t n) : storage(n + 64) {}
  uint8_t* data() { return reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(storage.data()) + 31) & ~uintptr_t(31)); }
  std::vector<uint8_t> storage;
};

std::vector<uint8_t> ramp(int n, int seed) {
  std::vector<uint8_t> v(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) v[size_t(i)] = uint8_t((i * 37 + seed * 11 + (i * i) % 7) & 255);
  return v;
}

// Expected output of the one-byte table, with the layout 1 rule that a tap
// more than 14 samples past its window's start takes the window's byte 15.
std::vector<uint8_t> expected_one_byte(const std::vector<uint8_t>& row, float scale, float offset, int n, bool two_windows) {
  std::vector<uint8_t> out(static_cast<size_t>(n));
  const int first = resampler_test::fixed(offset), step = resampler_test::fixed(scale), c = int(row.size());
  for (int k = 0; k < n; ++k) {
    const auto t = resampler_test::tap_at(first, step, k, c);
    const int window_start = k - k % (two_windows ? 4 : 8);
    const int base = resampler_test::tap_at(first, step, window_start, c).index;
    out[size_t(k)] = t.index - base > 14 ? row[size_t(base + 15)] : uint8_t(blend(row[size_t(t.index)], row[size_t(t.index + 1)], t.weight));
  }
  return out;
}

struct one_byte_case {
  int source;
  int output;
  float scale;
  float offset;
  int layout;
};

TEST(ResampleTable, OneByteTableLayoutAndValues) {
  const one_byte_case cases[] = {
      {1920, 960, 2.0f, 0.5f, 0},        // every output the truncated mean of 2k and 2k + 1
      {1920, 1280, 1.5f, 0.25f, 0},
      {640, 1919, 640.0f / 1919, 0.0f, 0},
      {600, 100, 6.0f, 2.5f, 1},         // the fourth of every four takes byte 15
      {256, 120, 2.1333334f, 0.6f, 1},
      {40, 33, 40.0f / 33, 3.0f, 0},     // right edge clamped
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.source << " to " << c.output);
    const auto row = ramp(c.source, c.output);
    aligned_bytes table(resample_table_bytes(c.output));
    aligned_bytes line(size_t(c.output) + 32);
    build_resample_table(table.data(), c.scale, c.offset, c.source, c.output);
    EXPECT_EQ(table.data()[0], c.layout);
    std::memset(line.data(), 0xEE, size_t(c.output) + 32);
    resample_line(table.data(), line.data(), row.data(), c.output, c.source);
    const auto expected = expected_one_byte(row, c.scale, c.offset, c.output, c.layout == 1);
    EXPECT_EQ(std::vector<uint8_t>(line.data(), line.data() + c.output), expected);
    EXPECT_EQ(line.data()[c.output], 0xEE) << "no byte past the count";
  }
}

TEST(ResampleTable, HalvingAveragesNeighboursAndTheRightEdgeKeepsAShareOfTheLastButOne) {
  std::vector<uint8_t> row = {10, 21, 30, 41, 200, 100};
  aligned_bytes table(resample_table_bytes(3)), line(64);
  build_resample_table(table.data(), 2.0f, 0.5f, 6, 3);
  resample_line(table.data(), line.data(), row.data(), 3, 6);
  EXPECT_EQ(line.data()[0], (10 + 21) / 2);
  EXPECT_EQ(line.data()[2], (200 + 100) / 2);
  build_resample_table(table.data(), 1.0f, 10.0f, 6, 1);
  resample_line(table.data(), line.data(), row.data(), 1, 6);
  EXPECT_EQ(line.data()[0], (200 + 63 * 100) / 64);
}

// Pairs: both bytes follow the pair's taps; a pair more than six past its
// window's start takes the window's pair 7.
std::vector<uint8_t> expected_pairs(const std::vector<uint8_t>& row, float scale, float offset, int n) {
  std::vector<uint8_t> out(size_t(2 * n));
  const int first = resampler_test::fixed(offset), step = resampler_test::fixed(scale), c = int(row.size() / 2);
  for (int k = 0; k < n; ++k) {
    const auto t = resampler_test::tap_at(first, step, k, c);
    const int base = resampler_test::tap_at(first, step, k - k % 2, c).index;
    for (int b = 0; b < 2; ++b) {
      out[size_t(2 * k + b)] = k % 2 == 1 && t.index - base >= 7
                                   ? row[size_t(2 * (base + 7) + b)]
                                   : uint8_t(blend(row[size_t(2 * t.index + b)], row[size_t(2 * t.index + 2 + b)], t.weight));
    }
  }
  return out;
}

TEST(ResampleTable, PairTableLayoutAndValues) {
  const one_byte_case cases[] = {
      {960, 480, 2.0f, 0.25f, 1},  // 1920 to 960 luma: weights 48 and 16
      {4, 8, 0.5f, -0.25f, 0},     // a source of 4 pairs to 16 pixels
      {960, 120, 8.0f, 1.75f, 1},  // every second pair takes its window's pair 7
      {959, 641, 959.0f / 641, 0.1f, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.source << " pairs to " << c.output);
    const auto row = ramp(2 * c.source, c.output);
    aligned_bytes table(resample_table_bytes(2 * c.output)), line(size_t(2 * c.output) + 32);
    build_cbcr_resample_table(table.data(), c.scale, c.offset, c.source, c.output);
    EXPECT_EQ(table.data()[0], c.layout);
    resample_line(table.data(), line.data(), row.data(), 2 * c.output, 2 * c.source);
    EXPECT_EQ(std::vector<uint8_t>(line.data(), line.data() + 2 * c.output), expected_pairs(row, c.scale, c.offset, c.output));
  }
  // 1920 to 960 pairs: output pair k blends source pairs 2k and 2k + 1 with 48 and 16.
  const auto row = ramp(1920, 3);
  aligned_bytes table(resample_table_bytes(960)), line(1024);
  build_cbcr_resample_table(table.data(), 2.0f, 0.25f, 960, 480);
  resample_line(table.data(), line.data(), row.data(), 960, 1920);
  EXPECT_EQ(line.data()[2 * 5], (row[20] * 48 + row[22] * 16) >> 6);
  EXPECT_EQ(line.data()[2 * 5 + 1], (row[21] * 48 + row[23] * 16) >> 6);
}

TEST(ResampleTable, RowEndingAtAGuardPageIsReadOnlyWithinItself) {
  for (int source : {33, 64, 100, 1920}) {
    const auto row = ramp(source, 1);
    resampler_test::guarded_buffer guard(static_cast<size_t>(source));
    ASSERT_TRUE(guard.ok());
    uint8_t* at_end = guard.end() - source;
    std::memcpy(at_end, row.data(), size_t(source));
    for (float scale : {0.7f, 1.3f, 3.0f}) {
      const int n = int(source / scale);
      aligned_bytes table(resample_table_bytes(n)), line(size_t(n) + 32);
      build_resample_table(table.data(), scale, scale * 0.5f, source, n);
      resample_line(table.data(), line.data(), at_end, n, source);
      EXPECT_EQ(std::vector<uint8_t>(line.data(), line.data() + n),
                expected_one_byte(row, scale, scale * 0.5f, n, table.data()[0] == 1));
    }
  }
}

}  // namespace
