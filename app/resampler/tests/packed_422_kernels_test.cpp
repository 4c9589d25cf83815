// The packed 4:2:2 row table, its line kernels and the byte blends: the
// worked values of a small table, the edges of the position clamp, the
// layout choice, and agreement with plain bilinear sampling.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "app/resampler/cpu_features.h"
#include "app/resampler/resampler_kernels.h"
#include "app/resampler/row_kernels.h"
#include "app/resampler/tests/guarded_buffer.h"
#include "codec/fxlib/tests/kernel_harness.h"

namespace {

constexpr size_t table_bytes(int dst_width) { return 32 + 160 * size_t((dst_width + 15) / 16); }

struct aligned_table {
  alignas(32) uint8_t bytes[32 + 160 * 16];
};

std::vector<uint8_t> run_line(const uint8_t* table, const std::vector<uint8_t>& src, int dst_width, bool aligned) {
  alignas(16) static uint8_t out[4096 + 64];
  std::memset(out, 0x5A, sizeof out);
  uint8_t* dst = aligned ? out : out + 3;
  if (aligned) resampler::resample_packed_422_line(table, dst, src.data(), dst_width);
  else resampler::resample_packed_422_line_unaligned(table, dst, src.data(), dst_width);
  for (size_t i = size_t(2 * dst_width); i < 64; ++i) EXPECT_EQ(dst[i], 0x5A) << "byte " << i << " written";
  return std::vector<uint8_t>(dst, dst + 2 * dst_width);
}

// A source row with 16 bytes of readable room after it, as the row loop gives.
std::vector<uint8_t> padded(std::vector<uint8_t> row) {
  row.resize(row.size() + 16, 0xEE);
  return row;
}

TEST(PackedTable, WorkedHalvingOfEightPixels) {
  // Scale 2, offset 0.5: output pixel j at 2j + 0.5, so each luma is the mean
  // of two, and chroma sits a quarter of a pair past the even source pair.
  std::vector<uint8_t> src(16);
  for (int i = 0; i < 16; ++i) src[size_t(i)] = uint8_t(10 * i);
  aligned_table t;
  resampler::build_packed_422_resample_table(t.bytes, 2.0f, 0.5f, 8, 4);
  const uint8_t* g = t.bytes + 32;
  EXPECT_EQ(t.bytes[0], 0);
  EXPECT_EQ(g[0] | g[1] << 8, 0);
  const uint8_t gather[16] = {0, 4, 1, 3, 2, 6, 5, 7, 8, 12, 9, 11, 10, 14, 13, 15};
  const uint8_t weights[16] = {48, 16, 32, 32, 48, 16, 32, 32, 48, 16, 32, 32, 48, 16, 32, 32};
  EXPECT_EQ(0, std::memcmp(g + 32, gather, 16));
  EXPECT_EQ(0, std::memcmp(g + 64, weights, 16));
  const std::vector<uint8_t> want{10, 20, 30, 60, 90, 100, 110, 140};
  EXPECT_EQ(run_line(t.bytes, padded(src), 4, true), want);
}

TEST(PackedTable, IdentityKeepsEveryByteButTheLastLuma) {
  const int w = 18;
  std::vector<uint8_t> src(2 * w);
  fxlib_test::fill_random(src.data(), src.size(), 5);
  aligned_table t;
  resampler::build_packed_422_resample_table(t.bytes, 1.0f, 0.0f, w, w);
  std::vector<uint8_t> want = src;
  want[2 * w - 1] = uint8_t((src[2 * w - 3] * 1 + src[2 * w - 1] * 63) >> 6);
  EXPECT_EQ(run_line(t.bytes, padded(src), w, true), want);
}

TEST(PackedTable, PositionsOutsideTheRowClampToItsEnds) {
  const int w = 8;
  std::vector<uint8_t> src(2 * w);
  fxlib_test::fill_random(src.data(), src.size(), 9);
  aligned_table t;
  // Far before the row: pixel 0 exactly.
  resampler::build_packed_422_resample_table(t.bytes, 0.01f, -20.0f, w, 6);
  for (int m = 0; m < 3; ++m) {
    const std::vector<uint8_t> out = run_line(t.bytes, padded(src), 6, false);
    EXPECT_EQ(out[4 * m + 0], src[0]);
    EXPECT_EQ(out[4 * m + 1], src[1]);
    EXPECT_EQ(out[4 * m + 2], src[2]);
    EXPECT_EQ(out[4 * m + 3], src[1]);
  }
  // Past the end: the last luma at 63/64, the last chroma pair exactly.
  resampler::build_packed_422_resample_table(t.bytes, 0.01f, 40.0f, w, 2);
  const std::vector<uint8_t> out = run_line(t.bytes, padded(src), 2, true);
  const uint8_t last_luma = uint8_t((src[2 * w - 3] + 63 * src[2 * w - 1]) >> 6);
  EXPECT_EQ(out, (std::vector<uint8_t>{src[2 * w - 4], last_luma, src[2 * w - 2], last_luma}));
}

TEST(PackedTable, LayoutFollowsTheScaleAndTheFit) {
  struct layout_case {
    float scale, offset;
    uint8_t layout;
  };
  const layout_case cases[] = {
      {1.0f, 0.0f, 0}, {1.5f, 0.25f, 0}, {2.0f, 0.5f, 0}, {2.01f, 0.0f, 1}, {4.0f, 1.5f, 1},
      // Below 2.01, but the first sub-block's fourth pixel lies eight past a window that starts one early.
      {2.005f, 1.99f, 1},
  };
  for (const layout_case& c : cases) {
    aligned_table t;
    t.bytes[0] = 0xEE;
    resampler::build_packed_422_resample_table(t.bytes, c.scale, c.offset, 1024, 64);
    EXPECT_EQ(t.bytes[0], c.layout) << "scale " << c.scale << " offset " << c.offset;
  }
  aligned_table t;
  t.bytes[0] = 0xEE;
  t.bytes[1] = 0xEE;
  resampler::build_packed_422_resample_table(t.bytes, 1.0f, 0.0f, 16, 0);
  EXPECT_EQ(t.bytes[0], 0);
  EXPECT_EQ(t.bytes[1], 0xEE) << "an empty table writes only its header byte";
}

TEST(PackedTable, LargeReductionsCopyTheWindowsLastLuma) {
  const int w = 64;
  std::vector<uint8_t> src(2 * w);
  fxlib_test::fill_random(src.data(), src.size(), 13);
  aligned_table t;
  resampler::build_packed_422_resample_table(t.bytes, 8.0f, 0.0f, w, 8);
  ASSERT_EQ(t.bytes[0], 1);
  const std::vector<uint8_t> out = run_line(t.bytes, padded(src), 8, true);
  // Output pixel 1 (source pixel 8) takes window byte 15 of the window at pixel 0: pixel 7's luma.
  EXPECT_EQ(out[3], src[15]);
  // Output pixel 3 (source pixel 24) from the window at pixel 16: byte 32 + 15.
  EXPECT_EQ(out[7], src[47]);
  // Even pixels are sampled where they lie (fraction 0).
  EXPECT_EQ(out[1], src[1]);
  EXPECT_EQ(out[5], src[2 * 16 + 1]);
}

// Plain bilinear sampling of a packed row, for scales where every
// sub-block fits one window.
std::vector<uint8_t> bilinear_packed(const std::vector<uint8_t>& src, int sw, float scale, float offset, int dw) {
  const int32_t step = int32_t(scale * 65536.0f), pos = int32_t(offset * 65536.0f);
  const int64_t lmax = int64_t(sw - 1) * 65536 - 1, cmax = (int64_t(sw - 1) * 65536) & ~int64_t(0x1FFFF);
  std::vector<uint8_t> out(size_t(2 * dw));
  auto at = [&](int j) { return std::min(std::max<int64_t>(pos + int64_t(j) * step, 0), lmax); };
  for (int j = 0; j < dw; ++j) {
    const int64_t p = at(j);
    const int x = int(p >> 16), f = int((p >> 10) & 63);
    out[size_t(2 * j + 1)] = uint8_t((src[size_t(2 * x + 1)] * (64 - f) + src[size_t(2 * x + 3)] * f) >> 6);
    if (j % 2 == 0) {
      const int pair = x / 2, c = int((std::min(p, cmax) >> 11) & 63);
      for (int k : {0, 2}) {
        if (2 * j + k >= 2 * dw) break;  // an odd width ends on the pair's Cb and Y
        const int a = src[size_t(4 * pair + k)], b = c ? src[size_t(4 * pair + 4 + k)] : 0;
        out[size_t(2 * j + k)] = uint8_t((a * (64 - c) + b * c) >> 6);
      }
    }
  }
  return out;
}

// Packed rows hold whole pairs, so source widths are even here.
TEST(PackedTable, RowPassMatchesBilinearSampling) {
  uint32_t seed = 1;
  for (int sw : {2, 4, 8, 18, 64, 1000}) {
    for (int dw : {1, 2, 15, 16, 17, 33, 100}) {
      for (int trial = 0; trial < 4; ++trial) {
        ++seed;
        const float scale = 0.25f + float(seed % 165) / 100.0f;  // 0.25 to 1.89
        const float offset = -2.0f + float(seed * 7 % 500) / 100.0f;
        std::vector<uint8_t> src(size_t(2 * sw));
        fxlib_test::fill_random(src.data(), src.size(), seed);
        aligned_table t;
        resampler::build_packed_422_resample_table(t.bytes, scale, offset, sw, dw);
        const std::vector<uint8_t> want = bilinear_packed(src, sw, scale, offset, dw);
        EXPECT_EQ(run_line(t.bytes, padded(src), dw, true), want) << sw << " to " << dw << " scale " << scale;
        EXPECT_EQ(run_line(t.bytes, padded(src), dw, false), want) << sw << " to " << dw << " scale " << scale;
        // The bounded pass gives the same bytes from a row with no room after it.
        resampler_test::guarded_buffer buf(src.size());
        uint8_t* row = buf.end() - src.size();
        std::memcpy(row, src.data(), src.size());
        std::vector<uint8_t> got(size_t(2 * dw));
        resampler::scale_row_u8_bounded(t.bytes, got.data(), false, row, int32_t(src.size()), 2 * dw);
        EXPECT_EQ(got, want) << "bounded " << sw << " to " << dw;
      }
    }
  }
}

TEST(ByteBlends, WeightsCountsAndVariantsAgree) {
  using blend_fn = void (*)(uint8_t*, const uint8_t*, const uint8_t*, int32_t, int32_t);
  const blend_fn blends[] = {resampler::blend_rows_u8_aa, resampler::blend_rows_u8_au, resampler::blend_rows_u8_ua,
                             resampler::blend_rows_u8_uu};
  alignas(32) uint8_t upper[96], lower[96];
  fxlib_test::fill_random(upper, sizeof upper, 1);
  fxlib_test::fill_random(lower, sizeof lower, 2);
  for (int count : {0, 1, 31, 32, 33, 64}) {
    for (int weight : {0, 3, 32, 61, 64}) {
      for (blend_fn blend : blends) {
        alignas(16) uint8_t out[96 + 16];
        std::memset(out, 0x5A, sizeof out);
        blend(out, upper, lower, weight, count);
        for (int k = 0; k < count; ++k)
          ASSERT_EQ(out[k], (upper[k] * (64 - weight) + lower[k] * weight) >> 6) << count << " " << weight;
        for (size_t k = size_t(count); k < sizeof out; ++k) ASSERT_EQ(out[k], 0x5A) << "count " << count;
      }
    }
  }
  // Unaligned lines and destination, read up to their last byte only.
  resampler_test::guarded_buffer a(64), b(64);
  uint8_t* u = a.end() - 45;
  uint8_t* l = b.end() - 45;
  std::memcpy(u, upper, 45);
  std::memcpy(l, lower, 45);
  uint8_t out[64];
  resampler::blend_rows_u8_uu(out + 1, u, l, 20, 45);
  for (int k = 0; k < 45; ++k) ASSERT_EQ(out[k + 1], (upper[k] * 44 + lower[k] * 20) >> 6);
  // The packed blends count pixels.
  alignas(16) uint8_t packed_out[64];
  std::memset(packed_out, 0x5A, sizeof packed_out);
  resampler::blend_packed_422_rows_aligned(packed_out, upper, lower, 64, 17);
  EXPECT_EQ(0, std::memcmp(packed_out, lower, 34));
  EXPECT_EQ(packed_out[34], 0x5A);
  resampler::blend_packed_422_rows_unaligned(packed_out + 1, upper, lower, 0, 3);
  EXPECT_EQ(0, std::memcmp(packed_out + 1, upper, 6));
}

TEST(ProcessorFlags, ReadLeafOneOnlyWhenItExists) {
  platform::cpuid_regs all;
  all.ecx = 0xFFFFFFFF;
  const resampler::cpu_feature_flags none = resampler::detect_cpu_features(0, all);
  EXPECT_EQ(none.ssse3, 0);
  EXPECT_EQ(none.sse41, 0);
  platform::cpuid_regs ssse3_only;
  ssse3_only.ecx = 1u << 9;
  const resampler::cpu_feature_flags s = resampler::detect_cpu_features(1, ssse3_only);
  EXPECT_EQ(s.ssse3, 1);
  EXPECT_EQ(s.sse41, 0);
  EXPECT_EQ(resampler::cpu_has_ssse3(), platform::host_cpu_features().ssse3 ? 1 : 0);
  EXPECT_EQ(resampler::cpu_has_sse41(), platform::host_cpu_features().sse41 ? 1 : 0);
}

}  // namespace
