// The 2:1 and 3:2 fast paths against their formulas written out plainly, on
// the tester's 4K picture, on small pictures through the kernel harness
// (every stride shape, offset and instruction set), and through each named
// alignment body.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "app/resampler/tests/guarded_buffer.h"
#include "app/resampler/downscale_2to1.h"
#include "app/resampler/downscale_3to2.h"
#include "app/resampler/resampler_kernels.h"
#include "codec/fxlib/frame/cpu_flags.h"
#include "codec/fxlib/tests/kernel_harness.h"

namespace {

using fxlib_test::plane;

// Rounds halves up, as in avg(1, 0) = 1, so nested calls drift upwards and their order matters to
// the expected bytes.
int avg(int a, int b) { return (a + b + 1) >> 1; }
int mix(int w0, int a, int w1, int b) { return (w0 * a + w1 * b) >> 6; }

// Output row of the half-size path: packed pairs take Cb and Cr from two
// source pairs and each luma from two neighbouring source lumas.
void half_row(bool packed, const uint8_t* up, const uint8_t* lo, uint8_t* out, int width) {
  // The two rows are averaged first and the neighbours after that, each step with its own
  // rounding. Upper 1, 1 over lower 2, 0 gives 2 this way and 1 with the steps swapped.
  auto t = [&](int i) { return avg(up[i], lo[i]); };
  if (!packed) {
    for (int k = 0; k < width; ++k) out[k] = uint8_t(avg(t(2 * k), t(2 * k + 1)));
    return;
  }
  for (int m = 0; m < width / 2; ++m) {
    const int b = 8 * m;
    out[4 * m + 0] = uint8_t(avg(t(b + 0), t(b + 4)));
    out[4 * m + 1] = uint8_t(avg(t(b + 1), t(b + 3)));
    out[4 * m + 2] = uint8_t(avg(t(b + 2), t(b + 6)));
    out[4 * m + 3] = uint8_t(avg(t(b + 5), t(b + 7)));
  }
}

void half_picture(bool packed, const plane& src, const plane& dst, int width, int height) {
  for (int r = 0; r < height; ++r) half_row(packed, src.row(2 * r), src.row(2 * r + 1), dst.row(r), width);
}

// Output row of the two-thirds path from its averaged source row t.
void two_thirds_row(bool packed, const std::vector<int>& t, uint8_t* out, int width) {
  if (!packed) {
    for (int k = 0; k < width; ++k) {
      // Two outputs share three samples: k = 0 mixes t[0] and t[1] at 48 to 16, k = 1 mixes t[1]
      // and t[2] at 16 to 48, and k = 2 starts again at t[3].
      const int j = 3 * k / 2;
      out[k] = uint8_t(k % 2 == 0 ? mix(48, t[j], 16, t[j + 1]) : mix(16, t[j], 48, t[j + 1]));
    }
    return;
  }
  // Byte offsets within a group of 12 source bytes for each of 8 output bytes; the second table
  // holds the weights at the same index. Entry 4 mixes bytes 4 and 8 at 24 to 40.
  static const int from[8][2] = {{0, 4}, {1, 3}, {2, 6}, {3, 5}, {4, 8}, {7, 9}, {6, 10}, {9, 11}};
  static const int weight[8][2] = {{56, 8}, {48, 16}, {56, 8}, {16, 48}, {24, 40}, {48, 16}, {24, 40}, {16, 48}};
  for (int i = 0; i < 2 * width; ++i) {
    const int g = i / 8, j = i % 8, b = 12 * g;
    out[i] = uint8_t(mix(weight[j][0], t[b + from[j][0]], weight[j][1], t[b + from[j][1]]));
  }
}

void two_thirds_picture(bool packed, const plane& src, const plane& dst, int width, int height) {
  // Source bytes the row needs, in step with source_row_bytes: packed rows round up to whole
  // pairs, so a width of 6 takes 20 bytes although nine pixels fill only 18.
  const int used = packed ? 4 * ((3 * width + 3) / 4) : (3 * width + 1) / 2;
  std::vector<int> t(size_t(used) + 16, 0);
  const int last = 3 * height / 2 - 1;
  for (int r = 0; r < height; ++r) {
    const int k = r / 2;
    // Of three source rows the middle one is shared: even outputs lean on the first, odd ones on
    // the third.
    const int near = r % 2 == 0 ? 3 * k : 3 * k + 2;
    // With an odd height the final output row has no middle row left; the clamp makes far equal
    // near, and the averages return that row unchanged.
    const int far = std::min(3 * k + 1, last);
    // Nested averages weigh near about 3 to 1 over far, each rounding up: near 10 and far 20 give
    // avg(10, 15) = 13.
    for (int i = 0; i < used; ++i) t[size_t(i)] = avg(src.row(near)[i], avg(src.row(near)[i], src.row(far)[i]));
    two_thirds_row(packed, t, dst.row(r), width);
  }
}

using entry_fn = void (*)(const uint8_t*, int32_t, uint8_t*, int32_t, int32_t, int32_t);

std::vector<uint8_t> random_bytes(size_t n, uint32_t seed) {
  std::vector<uint8_t> v(n);
  fxlib_test::fill_random(v.data(), n, seed);
  return v;
}

TEST(HalfSizeFastPath, Packed4KToFullHdMatchesTheFormulaOnEveryInstructionSet) {
  const int sw = 3840, sh = 2160, dw = 1920, dh = 1080;
  std::vector<uint8_t> src = random_bytes(size_t(sw) * 2 * sh, 7);
  std::vector<uint8_t> want(size_t(dw) * 2 * dh), got(want.size());
  half_picture(true, {src.data(), sw * 2}, {want.data(), dw * 2}, dw, dh);
  for (fxlib::isa set : {fxlib::isa::sse41, fxlib::isa::avx2}) {
    if (!fxlib::force_isa(set)) continue;
    // Cleared each time so that bytes left by the previous set cannot pass for this one's output.
    std::fill(got.begin(), got.end(), 0);
    resampler::downscale_packed_422_2to1(src.data(), sw * 2, got.data(), dw * 2, dw, dh);
    EXPECT_EQ(got, want) << "instruction set " << int(set);
  }
  // The forced set outlives the loop, so the best one is put back for the tests that follow.
  fxlib::force_isa(fxlib::best_isa());
}

TEST(HalfSizeFastPath, RoundingCascadesInsteadOfTheMeanOfFour) {
  // Upper samples 1, 0 and lower 0, 0 give avg(avg(1, 0), avg(0, 0)) = 1.
  const uint8_t src[2][2] = {{1, 0}, {0, 0}};
  // Starts at a value neither rounding gives: the cascade yields 1 and a single mean, (1 + 2) >>
  // 2, yields 0.
  uint8_t out = 9;
  resampler::downscale_plane_u8_2to1(&src[0][0], 2, &out, 1, 1, 1);
  EXPECT_EQ(out, 1);
}

// One entry point with the two flags that select its sizes and its reference formula: packed means
// two bytes per pixel, and half means 2:1 where false means 3:2.
struct fast_path {
  const char* name;
  bool packed;
  bool half;
  entry_fn entry;
};

const fast_path fast_paths[] = {
    {"downscale_packed_422_2to1", true, true, resampler::downscale_packed_422_2to1},
    {"downscale_plane_u8_2to1", false, true, resampler::downscale_plane_u8_2to1},
    {"downscale_packed_422_3to2", true, false, resampler::downscale_packed_422_3to2},
    {"downscale_plane_u8_3to2", false, false, resampler::downscale_plane_u8_3to2},
};

int source_row_bytes(const fast_path& p, int width) {
  if (p.half) return p.packed ? 4 * width : 2 * width;
  return p.packed ? 4 * ((3 * width + 3) / 4) : (3 * width + 1) / 2;
}
int source_rows(const fast_path& p, int height) { return p.half ? 2 * height : 3 * height / 2; }

void reference(const fast_path& p, const plane& src, const plane& dst, int width, int height) {
  if (p.half) half_picture(p.packed, src, dst, width, height);
  else two_thirds_picture(p.packed, src, dst, width, height);
}

TEST(FastPaths, MatchTheirFormulasForEveryShapeOffsetAndInstructionSet) {
  for (const fast_path& p : fast_paths) {
    fxlib_test::kernel_case c;
    c.name = p.name;
    c.sources = {fxlib_test::custom([p](int w) { return source_row_bytes(p, w); },
                                    [p](int h) { return source_rows(p, h); })};
    c.destinations = {fxlib_test::custom([p](int w) { return p.packed ? 2 * w : w; }, [](int h) { return h; })};
    c.run = [p](const fxlib_test::planes& s, const fxlib_test::planes& d, int w, int h) {
      p.entry(s[0].data, s[0].stride, d[0].data, d[0].stride, w, h);
    };
    c.reference = [p](const fxlib_test::planes& s, const fxlib_test::planes& d, int w, int h) {
      reference(p, s[0], d[0], w, h);
    };
    c.widths = {1, 2, 4, 6, 8, 10, 14, 16, 18, 30, 32, 34, 62, 64, 66, 1918, 1920};
    c.heights = {1, 2, 3, 4, 5};
    // A packed pair holds two pixels, so odd output widths are left to the plane kernels.
    c.accepts = [p](int w, int) { return !p.packed || w % 2 == 0; };
    fxlib_test::run_kernel_case(c);
  }
}

TEST(FastPaths, EmptyOutputsTouchNothing) {
  for (const fast_path& p : fast_paths) {
    uint8_t dst[64];
    std::memset(dst, 0x5A, sizeof dst);
    // A null source would fault on the first read, so these calls also show that the height is
    // checked before any access.
    p.entry(nullptr, 0, dst, 16, 8, 0);
    p.entry(nullptr, 0, dst, 16, 8, -3);
    // Here the source is valid and equals dst; a width of zero or less must still leave the 0x5A
    // fill alone.
    p.entry(dst, 16, dst, 16, 0, 2);
    p.entry(dst, 16, dst, 16, -4, 2);
    for (uint8_t b : dst) ASSERT_EQ(b, 0x5A) << p.name;
  }
}

// Every named body on the same aligned buffers gives the same bytes.
TEST(FastPaths, EveryAlignmentBodyGivesTheSameBytes) {
  struct family {
    const char* name;
    bool packed, half;
    std::vector<entry_fn> bodies;
  };
  const family families[] = {
      {"packed 2:1", true, true,
       {resampler::downscale_packed_422_2to1_aa, resampler::downscale_packed_422_2to1_au,
        resampler::downscale_packed_422_2to1_ua, resampler::downscale_packed_422_2to1_uu}},
      {"plane 2:1", false, true,
       {resampler::downscale_plane_u8_2to1_aa, resampler::downscale_plane_u8_2to1_au,
        resampler::downscale_plane_u8_2to1_ua, resampler::downscale_plane_u8_2to1_uu}},
      {"packed 3:2", true, false, {resampler::downscale_packed_422_3to2_ua, resampler::downscale_packed_422_3to2_uu}},
      {"plane 3:2", false, false, {resampler::downscale_plane_u8_3to2_ua, resampler::downscale_plane_u8_3to2_uu}},
  };
  // The stride holds the longest source row, 4 * 1918 = 7672 bytes, and being a multiple of 64 it
  // gives each row the alignment of the buffer. The width is no multiple of 16, so rows do not end
  // on a vector boundary.
  const int w = 1918, h = 7, stride = 8192;
  for (const family& f : families) {
    alignas(64) static uint8_t src[stride * 15];
    fxlib_test::fill_random(src, sizeof src, 3);
    const int out_bytes = f.packed ? 2 * w : w;
    std::vector<std::vector<uint8_t>> outputs;
    for (entry_fn body : f.bodies) {
      alignas(64) static uint8_t dst[4096 * 8];
      std::memset(dst, 0x5A, sizeof dst);
      body(src, stride, dst, 4096, w, h);
      outputs.emplace_back(dst, dst + sizeof dst);
      for (int r = 0; r < h; ++r)
        EXPECT_EQ(dst[r * 4096 + out_bytes], 0x5A) << f.name << ": wrote past row " << r;
    }
    // Compares whole buffers, gaps between rows included; it shows agreement among the bodies,
    // while the formulas are checked by the tests around it.
    for (size_t i = 1; i < outputs.size(); ++i) EXPECT_EQ(outputs[i], outputs[0]) << f.name << " body " << i;
  }
}

// The row that lies highest in memory (the last row, or row 0 with a
// negative stride) ends exactly at a guard page or up to 32 bytes before it;
// the output is the formula's whatever the placement.
TEST(FastPaths, RowsEndingAtAGuardPageAreReadOnlyUpToTheirEnd) {
  for (const fast_path& p : fast_paths) {
    for (int width : {2, 6, 16, 18, 1918}) {
      if (p.packed && width % 2) continue;
      const int height = 3;
      const int row_bytes = source_row_bytes(p, width), rows = source_rows(p, height);
      const int out_bytes = p.packed ? 2 * width : width;
      for (int stride_sign : {1, -1}) {
        for (int before_end = 0; before_end <= 32; ++before_end) {
          // The 64 spare bytes cover before_end, so lowest stays inside the mapping at the largest
          // gap of 32.
          resampler_test::guarded_buffer buf(size_t(rows) * row_bytes + 64);
          ASSERT_TRUE(buf.ok());
          uint8_t* top_row_end = buf.end() - before_end;
          uint8_t* lowest = top_row_end - size_t(rows) * row_bytes;
          fxlib_test::fill_random(lowest, size_t(rows) * row_bytes, uint32_t(width + before_end));
          const int32_t stride = stride_sign * row_bytes;
          // With a negative stride row 0 is the highest in memory, and later rows step down to
          // lowest.
          uint8_t* first = stride > 0 ? lowest : top_row_end - row_bytes;
          std::vector<uint8_t> got(size_t(out_bytes) * height), want(got.size());
          p.entry(first, stride, got.data(), out_bytes, width, height);
          reference(p, {first, stride}, {want.data(), out_bytes}, width, height);
          ASSERT_EQ(got, want) << p.name << " width " << width << ", " << before_end
                               << " bytes before the guard, stride " << stride;
        }
      }
    }
  }
}

TEST(TwoThirdsFastPath, OddHeightEndsOnTheLastSourceRowFilteredHorizontally) {
  // Output height 3 from a 5-row source: row 2 is source row 3 alone, row 4 unused.
  const int w = 8, used = 12;
  std::vector<uint8_t> src = random_bytes(size_t(used) * 5, 11);
  std::vector<uint8_t> with_row4(src);
  // Only row 4 differs between the two sources, so equal outputs mean it has no influence.
  std::fill(with_row4.begin() + 4 * used, with_row4.end(), 0xFF);
  uint8_t a[3 * w], b[3 * w];
  resampler::downscale_plane_u8_3to2(src.data(), used, a, w, w, 3);
  resampler::downscale_plane_u8_3to2(with_row4.data(), used, b, w, w, 3);
  EXPECT_EQ(0, std::memcmp(a, b, sizeof a));
  const uint8_t* r3 = src.data() + 3 * used;
  for (int k = 0; k < w; ++k) {
    const int j = 3 * k / 2;
    const int want = k % 2 == 0 ? mix(48, r3[j], 16, r3[j + 1]) : mix(16, r3[j], 48, r3[j + 1]);
    EXPECT_EQ(a[2 * w + k], want) << k;
  }
}

TEST(TwoThirdsFastPath, UniformSourceStaysUniform) {
  // Averaging equal values returns them, (2v + 1) >> 1 = v, and 64 * v >> 6 is v again, so even
  // 255 passes both steps unchanged.
  for (int v : {0, 1, 128, 255}) {
    std::vector<uint8_t> src(size_t(2880) * 2 * 6, uint8_t(v));
    std::vector<uint8_t> dst(size_t(1920) * 2 * 4);
    resampler::downscale_packed_422_3to2(src.data(), 2880 * 2, dst.data(), 1920 * 2, 1920, 4);
    for (uint8_t b : dst) ASSERT_EQ(b, v);
  }
}

// The even sizes expected here are the truncated quotient lowered to an even number: 3846 gives
// 1923, then 1922.
TEST(FastPathSizes, TargetSizesTruncate) {
  EXPECT_EQ(resampler::half_size(3841), 1920);
  EXPECT_EQ(resampler::half_size_even(3846), 1922);
  EXPECT_EQ(resampler::half_size_even(3842), 1920);
  EXPECT_EQ(resampler::two_thirds_size(2880), 1920);
  EXPECT_EQ(resampler::two_thirds_size(1619), 1079);
  EXPECT_EQ(resampler::two_thirds_size_even(2878), 1918);
  EXPECT_EQ(resampler::two_thirds_size_even(2879), 1918);
}

}  // namespace
