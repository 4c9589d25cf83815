// The packed 4:2:2 bodies: the choice of path, the general and the
// horizontal-only paths against the rule written out per sample, every
// alignment variant, bottom-up pictures, and rows ending at a guard page.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "app/resampler/resampler.h"
#include "app/resampler/resampler_kernels.h"
#include "app/resampler/tests/guarded_buffer.h"
#include "app/resampler/tests/reference_yuv.h"

namespace {

using namespace resampler;
namespace ref = resampler_test;

// A UYVY picture at a chosen place in memory: `end_gap` bytes between the end
// of the highest row and the end of the storage, which is a guard page.
struct packed_picture {
  packed_picture(int width, int height, int pad, int end_gap, bool bottom_up, int shift = 0)
      : W(width), H(height), pitch(2 * width + pad),
        guard(size_t(pitch) * height + size_t(end_gap) + size_t(shift) + 64) {
    uint8_t* highest_end = guard.end() - end_gap;
    // The highest row stops at its last pixel without padding, so a read past it meets end_gap
    // bytes and then the guard page.
    uint8_t* lowest = highest_end - 2 * width - size_t(pitch) * (height - 1);
    stride = bottom_up ? -pitch : pitch;
    data = bottom_up ? lowest + size_t(pitch) * (height - 1) : lowest;
    (void)shift;
  }
  uint8_t* row(int r) const { return data + intptr_t(stride) * r; }
  void fill(int seed) {
    // Bytes depend only on row, column and seed and lie from 16 to 239, so two pictures filled
    // alike match whatever their pitch or direction.
    for (int r = 0; r < H; ++r)
      for (int i = 0; i < 2 * W; ++i) row(r)[i] = uint8_t(16 + (i * 5 + r * 17 + seed + (i * r) % 13) % 224);
  }
  // The pitch has to stay ahead of guard: members are initialised in this order and the size of
  // guard is computed from pitch.
  int W, H, pitch;
  resampler_test::guarded_buffer guard;
  int stride = 0;
  uint8_t* data = nullptr;
};

std::vector<uint8_t> rows_of(const uint8_t* data, int stride, int height, int row_bytes) {
  std::vector<uint8_t> v;
  for (int r = 0; r < height; ++r) v.insert(v.end(), data + intptr_t(stride) * r, data + intptr_t(stride) * r + row_bytes);
  return v;
}

// The horizontal pass and the row loop per sample (scales up to 5, where
// every tap fits its window).
std::vector<uint8_t> reference(const packed_picture& s, int w, int h, const float* scale, const float* offset) {
  // TW drops the odd last column, since packed bytes come in whole pairs: 63 pixels count as 62
  // for the taps.
  const int W = s.W, H = s.H, TW = W & ~1;
  // A scale without an offset, or the reverse, counts as no mapping and the fitted one is used.
  const bool given = scale && offset;
  // Centres the two pictures on each other: 256 to 192 gives 32 / 192, about 0.167 of a source
  // pixel.
  const float ox0 = (float(W - w) * 0.5f) * (1.0f / w), oy0 = (float(H - h) * 0.5f) * (1.0f / h);
  const float sx = given ? scale[0] : (1.0f / w) * W, sy = given ? scale[1] : (1.0f / h) * H;
  const float ox = given ? offset[0] : ox0, oy = given ? offset[1] : oy0;
  // Within a tenth of a pixel of identity the row is copied byte for byte instead of being
  // sampled.
  const bool identity_x = W == w && std::fabs(sx * w - W) < 0.1f && (!given || std::fabs(ox - ox0) < 0.1f);
  const int first = ref::fixed(ox), step = ref::fixed(sx);
  // Clears the low 17 bits to reach the start of the last pair: with TW = 62, pixel 61 becomes
  // pixel 60, where the chroma weight is 0.
  const int64_t chroma_limit = (int64_t(TW - 1) * 65536) & ~int64_t(0x1FFFF);
  auto line = [&](int r) {
    const uint8_t* p = s.row(r);
    std::vector<uint8_t> out(static_cast<size_t>(2 * w));
    if (identity_x) return std::vector<uint8_t>(p, p + 2 * w);
    for (int k = 0; k < w; ++k) {
      const auto t = ref::tap_at(first, step, k, TW);
      out[size_t(2 * k + 1)] = uint8_t(ref::blend(p[2 * t.index + 1], p[2 * t.index + 3], t.weight));
      if (k % 2) continue;
      const int64_t pk = std::clamp<int64_t>(int64_t(first) + int64_t(k) * step, 0, int64_t(TW - 1) * 65536 - 1);
      const int64_t q = std::min(pk, chroma_limit);
      // A chroma step is two pixels, hence one bit more than for luma: pixel 1.5 is 98304, which
      // gives pair 0 and weight 48, three quarters of the way to pair 1.
      const int j = int(q >> 17), f = int((q >> 11) & 63);
      // The last pair's chroma comes unblended (weight 0): its second tap is not read.
      out[size_t(2 * k)] = uint8_t(ref::blend(p[4 * j], f ? p[4 * j + 4] : 0, f));
      // An odd output width ends on Cb and Y; the Cr of that pair would lie at byte 2 * w, outside
      // the row.
      if (k + 1 < w) out[size_t(2 * k + 2)] = uint8_t(ref::blend(p[4 * j + 2], f ? p[4 * j + 6] : 0, f));
    }
    return out;
  };
  std::vector<uint8_t> out;
  const int64_t vstep = ref::fixed(sy), vfirst = ref::fixed(oy);
  for (int i = 0; i < h; ++i) {
    const auto r = ref::rows_at(vfirst + vstep * i, 16, H);
    const auto upper = line(r.upper);
    // Small weights take the upper row alone: at weight 2, a 10 above a 200 stays 10 where
    // blending in 64ths would give 15.
    if (r.weight <= 2) {
      out.insert(out.end(), upper.begin(), upper.end());
      continue;
    }
    const auto lower = line(r.lower);
    // Rows are blended after the horizontal pass, from bytes that have already lost their
    // fractions, so the order of the passes is part of the expected result.
    for (size_t b = 0; b < upper.size(); ++b) out.push_back(uint8_t(ref::blend(upper[b], lower[b], r.weight)));
  }
  return out;
}

using packed_body = void (*)(const resample_plane*, const resample_plane*, const float*, const float*);
// The order matters: the variant test pairs indices 0 and 1 with the aligned picture and even
// indices with an aligned destination.
const packed_body bodies[4] = {resample_packed_422_aa, resample_packed_422_au, resample_packed_422_ua,
                               resample_packed_422_uu};

struct size_case {
  int W, H, w, h;
  bool mapped;
  float scale[2], offset[2];
};

// Every body, aligned and unaligned, top-down and bottom-up, with the highest
// row ending at the guard page or 16 bytes before it.
TEST(Packed422, PathsFollowTheRuleInEveryVariant) {
  const size_case cases[] = {
      {256, 144, 192, 108, false, {}, {}},   // 4:3 shrink, general path (as 2560 x 1440 to 1920 x 1080)
      {240, 40, 160, 40, false, {}, {}},     // horizontal only
      {96, 60, 96, 41, false, {}, {}},       // horizontal identity: rows blended in place
      {410, 216, 192, 101, false, {}, {}},   // scale 2.1: two windows per block
      {63, 31, 45, 23, false, {}, {}},       // odd widths
      {40, 30, 77, 61, false, {}, {}},       // enlargement, destination width not a multiple of 16
      {64, 48, 50, 40, true, {1.2f, 1.1f}, {-2.0f, 20.0f}},  // above the first row and past the last
  };
  for (const auto& c : cases) {
    for (bool bottom_up : {false, true}) {
      for (int gap : {0, 16}) {
        SCOPED_TRACE(testing::Message() << c.W << "x" << c.H << " to " << c.w << "x" << c.h << (bottom_up ? " bottom-up" : "") << " gap " << gap);
        packed_picture aligned(c.W, c.H, 32 - (2 * c.W) % 32, gap, bottom_up);
        packed_picture shifted(c.W, c.H, 3, gap, bottom_up);
        aligned.fill(1), shifted.fill(1);
        const float* scale = c.mapped ? c.scale : nullptr;
        const float* offset = c.mapped ? c.offset : nullptr;
        const auto expected = reference(aligned, c.w, c.h, scale, offset);
        ASSERT_EQ(expected, reference(shifted, c.w, c.h, scale, offset));
        for (int v = 0; v < 4; ++v) {
          const packed_picture& s = v < 2 ? aligned : shifted;
          const bool dst_aligned = v % 2 == 0;
          // For w = 45 the strides are 112 and 97: a multiple of 16 with at least 16 spare bytes,
          // or an odd one. Both leave room for the untouched byte checked after each row.
          const int dst_stride = dst_aligned ? (2 * c.w + 15) / 16 * 16 + 16 : 2 * c.w + 7;
          std::vector<uint8_t> storage(size_t(dst_stride) * c.h + 64, 0xEE);
          uint8_t* dst = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(storage.data()) + 15) & ~uintptr_t(15)) + (dst_aligned ? 0 : 1);
          const resample_plane in{s.data, s.stride, c.W, c.H}, out{dst, dst_stride, c.w, c.h};
          bodies[v](&in, &out, scale, offset);
          EXPECT_EQ(rows_of(dst, dst_stride, c.h, 2 * c.w), expected) << "variant " << v;
          for (int r = 0; r < c.h; ++r) ASSERT_EQ(dst[size_t(r) * dst_stride + 2 * c.w], 0xEE) << "only 2 x w bytes per row";
        }
      }
    }
  }
}

// May move forward by up to 15 bytes, so callers allocate at least 16 more than they write.
uint8_t* aligned16(std::vector<uint8_t>& v) {
  return reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(v.data()) + 15) & ~uintptr_t(15));
}

TEST(Packed422, FourKToFullHdTakesTheHalvingPath) {
  for (int W : {3840, 3842}) {
    SCOPED_TRACE(W);
    packed_picture s(W, 2160, W == 3840 ? 0 : 8, 0, false);
    s.fill(3);
    // These four lumas tell the paths apart: halving gives avg(avg(10, 10), avg(11, 10)) = avg(10,
    // 11) = 11, while a truncating blend at the midpoint gives 10.
    s.row(0)[1] = 10, s.row(0)[3] = 11, s.row(1)[1] = 10, s.row(1)[3] = 10;
    std::vector<uint8_t> got(3840 * 1080 + 16), want(3840 * 1080 + 16);
    resample_packed_422(s.data, s.stride, W, 2160, aligned16(got), 3840, 1920, 1080);
    EXPECT_EQ(aligned16(got)[1], 11) << "the rounding averages of the halving path (the general path gives 10)";
    downscale_packed_422_2to1(s.data, s.stride, aligned16(want), 3840, 1920, 1080);
    EXPECT_TRUE(std::memcmp(aligned16(got), aligned16(want), 3840 * 1080) == 0);
  }
}

TEST(Packed422, FittedReductionsAndCopiesTakeTheirPaths) {
  struct path_case {
    int W, H, w, h;
    void (*kernel)(const uint8_t*, int32_t, uint8_t*, int32_t, int32_t, int32_t);
  };
  const path_case cases[] = {{2880, 1620, 1920, 1080, downscale_packed_422_3to2},
                             {300, 90, 200, 60, downscale_packed_422_3to2},
                             {302, 91, 150, 45, downscale_packed_422_2to1}};
  for (const auto& c : cases) {
    packed_picture s(c.W, c.H, 0, 0, true);
    s.fill(5);
    std::vector<uint8_t> got(size_t(c.w) * 2 * c.h + 32), want(got.size());
    // The vertical scale of 1 does not fit these pictures, so matching the kernel shows that the
    // scale was ignored without an offset.
    const float scale[2] = {float(c.W) / c.w, 1.0f}, no_offset[2] = {0, 0};
    resample_packed_422_scaled(s.data, s.stride, c.W, c.H, aligned16(got), 2 * c.w, c.w, c.h, scale, nullptr);
    c.kernel(s.data, s.stride, aligned16(want), 2 * c.w, c.w, c.h);
    EXPECT_EQ(got, want) << c.W << " a scale without an offset keeps the fitted mapping";
    // An explicit mapping that is not the fitted one leaves the fast paths.
    resample_packed_422_scaled(s.data, s.stride, c.W, c.H, aligned16(got), 2 * c.w, c.w, c.h, scale, no_offset);
    // The fitted offset is not zero for a reduction, 0.25 across for 2880 to 1920, so zero offsets
    // give other bytes.
    EXPECT_NE(got, want);
  }
  packed_picture s(1920, 9, 0, 0, false);
  s.fill(7);
  std::vector<uint8_t> copy(3840 * 9 + 16);
  resample_packed_422(s.data, s.stride, 1920, 9, aligned16(copy), 3840, 1920, 9);
  EXPECT_EQ(std::vector<uint8_t>(aligned16(copy), aligned16(copy) + 3840 * 9), rows_of(s.data, s.stride, 9, 3840));
}

TEST(Packed422, ShrinkToFullHdBlendsTheFirstRowsWith54And10) {
  packed_picture s(2560, 1440, 0, 0, false);
  s.fill(9);
  std::vector<uint8_t> got(3840 * 1080 + 16);
  resample_packed_422(s.data, s.stride, 2560, 1440, aligned16(got), 3840, 1920, 1080);
  const auto expected = reference(s, 1920, 1080, nullptr, nullptr);
  EXPECT_TRUE(std::memcmp(aligned16(got), expected.data(), expected.size()) == 0);
  // The fitted offset 360 / 2 / 1080 is 10922 in 16.16, and 10922 >> 10 = 10 leaves 54 for the
  // upper row.
  EXPECT_EQ(ref::rows_at(10922, 16, 1440).weight, 10);
}

TEST(Packed422, UnservableRequestsWriteNothing) {
  packed_picture s(64, 32, 0, 0, false);
  s.fill(1);
  std::vector<uint8_t> out(64 * 2 * 32, 0xAB);
  const float bad_scale[2] = {-1.0f, 1.0f}, inf_offset[2] = {INFINITY, 0.0f}, scale[2] = {1.0f, 1.0f}, offset[2] = {};
  // Each call breaks one condition: no output rows, a negative width, a source narrower than a
  // pair, 32768 source rows, a negative scale, an infinite offset. A row number of 32768 no longer
  // fits a signed 32-bit 16.16 position.
  resample_packed_422(s.data, s.stride, 64, 32, out.data(), 128, 50, 0);
  resample_packed_422(s.data, s.stride, 64, 32, out.data(), 128, -5, 10);
  resample_packed_422(s.data, s.stride, 1, 32, out.data(), 128, 50, 10);
  resample_packed_422(s.data, s.stride, 64, 32768, out.data(), 128, 50, 10);
  resample_packed_422_scaled(s.data, s.stride, 64, 32, out.data(), 128, 50, 10, bad_scale, offset);
  resample_packed_422_scaled(s.data, s.stride, 64, 32, out.data(), 128, 50, 10, scale, inf_offset);
  for (uint8_t b : out) ASSERT_EQ(b, 0xAB);
}

}  // namespace
