// The single-plane bodies: plain bilinear models of the 8-bit and 16-bit
// paths, the fast-path and copy routing, the 16-bit bulk and tail rules, the
// 16-bit row tables, identical bytes from every alignment body, and source
// planes whose highest row ends at a guard page.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "app/resampler/downscale_2to1.h"
#include "app/resampler/downscale_3to2.h"
#include "app/resampler/resampler_kernels.h"
#include "app/resampler/row_table_u16.h"
#include "app/resampler/tests/guarded_buffer.h"
#include "codec/fxlib/tests/kernel_harness.h"

namespace {

using resampler::resample_plane;
using body_fn = void (*)(const resample_plane*, const resample_plane*, const float*, const float*);

// Sample bytes count one channel here, so a pixel takes channels times that many bytes.
struct family {
  const char* name;
  int src_sample_bytes;  // per channel
  int dst_sample_bytes;
  int channels;
  body_fn bodies[4];  // aa, au, ua, uu
};

const family families[] = {
    {"u8", 1, 1, 1, {resampler::resample_plane_u8_aa, resampler::resample_plane_u8_au, resampler::resample_plane_u8_ua, resampler::resample_plane_u8_uu}},
    {"u8x2", 1, 1, 2, {resampler::resample_plane_u8x2_aa, resampler::resample_plane_u8x2_au, resampler::resample_plane_u8x2_ua, resampler::resample_plane_u8x2_uu}},
    {"u16_to_u8", 2, 1, 1, {resampler::resample_plane_u16_to_u8_aa, resampler::resample_plane_u16_to_u8_au, resampler::resample_plane_u16_to_u8_ua, resampler::resample_plane_u16_to_u8_uu}},
    {"u16x2_to_u8x2", 2, 1, 2, {resampler::resample_plane_u16x2_to_u8x2_aa, resampler::resample_plane_u16x2_to_u8x2_au, resampler::resample_plane_u16x2_to_u8x2_ua, resampler::resample_plane_u16x2_to_u8x2_uu}},
    {"u16", 2, 2, 1, {resampler::resample_plane_u16_aa, resampler::resample_plane_u16_au, resampler::resample_plane_u16_ua, resampler::resample_plane_u16_uu}},
    {"u16x2", 2, 2, 2, {resampler::resample_plane_u16x2_aa, resampler::resample_plane_u16x2_au, resampler::resample_plane_u16x2_ua, resampler::resample_plane_u16x2_uu}},
};

// view.data points into bytes. Moving a picture keeps the vector's buffer and the view valid; a
// copy would still view the original's buffer.
struct picture {
  std::vector<uint8_t> bytes;
  resample_plane view;
};

// A plane on a 16-byte boundary with a stride that is a multiple of 16.
picture make(int width, int height, int pixel_bytes, uint32_t seed) {
  picture p;
  // Rounding up after adding 31 leaves 16 to 31 spare bytes per row: 17 bytes give a stride of 48,
  // and 16 give 32.
  const int stride = (width * pixel_bytes + 15 + 16) / 16 * 16;
  // At least one row is allocated, and of the 64 extra bytes at most 15 go to aligning the start.
  p.bytes.resize(size_t(stride) * std::max(height, 1) + 64);
  // The padding is random too. Outputs are made with a different seed than the picture they are
  // compared with, so pixels left unwritten are unlikely to match.
  fxlib_test::fill_random(p.bytes.data(), p.bytes.size(), seed);
  uint8_t* base = p.bytes.data() + (16 - reinterpret_cast<uintptr_t>(p.bytes.data()) % 16) % 16;
  p.view = {base, stride, width, height};
  return p;
}

std::vector<uint8_t> rows_of(const resample_plane& p, int row_bytes) {
  std::vector<uint8_t> v;
  for (int r = 0; r < p.height; ++r) v.insert(v.end(), p.data + r * p.stride, p.data + r * p.stride + row_bytes);
  return v;
}

struct geometry {
  int sw, sh, dw, dh;
};

// General path, both identities alone, a copy and sizes of every fast path.
const geometry geometries[] = {{17, 9, 11, 5},   {40, 30, 23, 41}, {64, 8, 20, 8},  {12, 20, 12, 7},
                               {33, 17, 33, 17}, {64, 32, 32, 16}, {48, 30, 32, 20}, {7, 3, 50, 9}};

TEST(PlaneBodies, EveryAlignmentBodyGivesTheSameBytes) {
  for (const family& f : families) {
    for (const geometry& g : geometries) {
      const int out_row = g.dw * f.channels * f.dst_sample_bytes;
      std::vector<uint8_t> first;
      // One source serves all four bodies. Its address and stride are multiples of 16, as are the
      // destination's, so the aligned bodies may run on them as well as the unaligned ones.
      picture src = make(g.sw, g.sh, f.channels * f.src_sample_bytes, uint32_t(g.sw * 31 + g.dh));
      for (int v = 0; v < 4; ++v) {
        picture dst = make(g.dw, g.dh, f.channels * f.dst_sample_bytes, 99);
        f.bodies[v](&src.view, &dst.view, nullptr, nullptr);
        const std::vector<uint8_t> got = rows_of(dst.view, out_row);
        if (v == 0) first = got;
        else EXPECT_EQ(got, first) << f.name << " body " << v << " " << g.sw << "x" << g.sh << " to " << g.dw << "x" << g.dh;
      }
    }
  }
}

// 8-bit planes: each row scaled horizontally by plain bilinear sampling,
// then a copy or a blend of two such rows.
std::vector<uint8_t> model_u8(const resample_plane& s, int channels, int dw, int dh) {
  const int sw = s.width, sh = s.height;
  // Reciprocal first, then the product, all in single precision: another order could change the
  // truncated step below by one.
  const float sx = (1.0f / float(dw)) * float(sw), sy = (1.0f / float(dh)) * float(sh);
  const float ox = (float(sw - dw) * 0.5f) * (1.0f / float(dw)), oy = (float(sh - dh) * 0.5f) * (1.0f / float(dh));
  const bool x_identity = sw == dw;
  // Positions are 16.16 fixed point, cut towards zero: 17 to 11 gives a step of 101282 for 1.5454.
  const int32_t step = int32_t(sx * 65536.0f), pos = int32_t(ox * 65536.0f);
  // The last position stops just short of the last sample. For 17 samples the index is at most 15
  // with weight 63, so reading x + 1 stays inside the row.
  const int64_t lmax = int64_t(sw - 1) * 65536 - 1;
  auto h = [&](int row, int j, int c) -> int {
    const uint8_t* p = s.data + row * s.stride;
    if (x_identity) return p[j * channels + c];
    // Enlarging starts left of the picture: 7 to 50 has an offset of -0.43, and such positions
    // clamp to sample 0 with weight 0.
    const int64_t q = std::clamp<int64_t>(pos + int64_t(j) * step, 0, lmax);
    // Only the top six fraction bits count, so weights run from 0 to 63 out of 64.
    const int x = int(q >> 16), f = int((q >> 10) & 63);
    return (p[x * channels + c] * (64 - f) + p[(x + 1) * channels + c] * f) >> 6;
  };
  std::vector<uint8_t> out;
  const int32_t ystep = int32_t(sy * 65536.0f);
  int64_t y = int32_t(oy * 65536.0f);
  for (int r = 0; r < dh; ++r, y += ystep) {
    int w = int((y >> 10) & 63);
    int64_t r0 = y >> 16, r1 = r0 + 1;
    // A weight of 62 or 63 takes the lower row whole, just as 0 to 2 takes the upper one. This
    // must come before the clamps so that the raised index is limited too.
    if (w >= 62) ++r0, w = 0;
    // Rows are clamped after the weight is taken. From 30 to 41 rows the first position is -0.134,
    // rows -1 and 0 with weight 55; both become row 0, and blending a row with itself returns it
    // unchanged.
    r0 = std::clamp<int64_t>(r0, 0, sh - 1);
    r1 = std::clamp<int64_t>(r1, 0, sh - 1);
    for (int j = 0; j < dw; ++j)
      for (int c = 0; c < channels; ++c) {
        const int a = h(int(r0), j, c);
        // The sum is cut, not rounded, after each direction, so horizontal and vertical scaling
        // cannot be merged into one step.
        out.push_back(uint8_t(w <= 2 ? a : (a * (64 - w) + h(int(r1), j, c) * w) >> 6));
      }
  }
  return out;
}

TEST(PlaneBodies, EightBitPlanesMatchBilinearSampling) {
  // Scales below 4, where every tap of a row table lies in its window.
  const geometry cases[] = {{17, 9, 11, 5}, {40, 30, 23, 41}, {12, 20, 12, 7}, {20, 12, 7, 12},
                            {7, 3, 50, 9},  {64, 32, 33, 16}, {100, 3, 99, 200}};
  for (int channels : {1, 2}) {
    for (const geometry& g : cases) {
      picture src = make(g.sw, g.sh, channels, uint32_t(g.sw + g.sh));
      picture dst = make(g.dw, g.dh, channels, 5);
      (channels == 1 ? resampler::resample_plane_u8_uu : resampler::resample_plane_u8x2_uu)(&src.view, &dst.view,
                                                                                           nullptr, nullptr);
      EXPECT_EQ(rows_of(dst.view, g.dw * channels), model_u8(src.view, channels, g.dw, g.dh))
          << channels << " channels, " << g.sw << "x" << g.sh << " to " << g.dw << "x" << g.dh;
    }
  }
}

TEST(PlaneBodies, OneChannelReductionsTakeTheFastPathsAndTwoChannelsNever) {
  struct route {
    geometry g;
    bool half;
  };
  // 1921x1081 to 960x540 is not an exact half, yet it is expected to give the same bytes as the
  // 2:1 routine.
  const route routes[] = {{{1920, 1080, 960, 540}, true}, {{1921, 1081, 960, 540}, true}, {{1920, 1080, 1280, 720}, false}};
  for (const route& r : routes) {
    picture src = make(r.g.sw, r.g.sh, 1, 17);
    picture got = make(r.g.dw, r.g.dh, 1, 1), want = make(r.g.dw, r.g.dh, 1, 2);
    // The expected picture comes from calling the reduction routine directly on the same source,
    // so equal bytes show that the body gives that routine's result.
    resampler::resample_plane_u8_aa(&src.view, &got.view, nullptr, nullptr);
    (r.half ? resampler::downscale_plane_u8_2to1 : resampler::downscale_plane_u8_3to2)(
        src.view.data, src.view.stride, want.view.data, want.view.stride, r.g.dw, r.g.dh);
    EXPECT_EQ(rows_of(got.view, r.g.dw), rows_of(want.view, r.g.dw)) << r.g.sw << " to " << r.g.dw;
  }
  // Given values within 0.1 of the defaults count as the default fit.
  picture src = make(64, 32, 1, 3), got = make(32, 16, 1, 1), want = make(32, 16, 1, 2);
  // The scaled sizes are 2.002 x 32 = 64.064 and 1.999 x 16 = 31.984, within 0.1 of 64 and 32. The
  // offsets lie 0.05 either side of the default 0.5.
  const float scale[2] = {2.002f, 1.999f}, offset[2] = {0.55f, 0.45f};
  resampler::resample_plane_u8_aa(&src.view, &got.view, scale, offset);
  resampler::downscale_plane_u8_2to1(src.view.data, src.view.stride, want.view.data, want.view.stride, 32, 16);
  EXPECT_EQ(rows_of(got.view, 32), rows_of(want.view, 32));
  // Two channels at 2:1 run the general path.
  picture src2 = make(64, 32, 2, 4), got2 = make(32, 16, 2, 1);
  resampler::resample_plane_u8x2_aa(&src2.view, &got2.view, nullptr, nullptr);
  // The model samples horizontally and then vertically, cutting after each, as the general path
  // does.
  EXPECT_EQ(rows_of(got2.view, 64), model_u8(src2.view, 2, 32, 16));
}

TEST(PlaneBodies, EqualSizesCopyAndEmptyOutputsWriteNothing) {
  for (const family& f : families) {
    picture src = make(19, 6, f.channels * f.src_sample_bytes, 8);
    picture dst = make(19, 6, f.channels * f.dst_sample_bytes, 9);
    f.bodies[3](&src.view, &dst.view, nullptr, nullptr);
    for (int r = 0; r < 6; ++r)
      for (int k = 0; k < 19 * f.channels; ++k) {
        const uint8_t* s = src.view.data + r * src.view.stride + k * f.src_sample_bytes;
        const uint8_t* d = dst.view.data + r * dst.view.stride + k * f.dst_sample_bytes;
        // 16 to 8 bits keeps the high byte.
        if (f.dst_sample_bytes == 1) ASSERT_EQ(d[0], s[f.src_sample_bytes - 1]) << f.name;
        else ASSERT_EQ(0, std::memcmp(d, s, 2)) << f.name;
      }
    // The whole buffer is kept, padding included, so a write anywhere in it would be noticed.
    const std::vector<uint8_t> before = dst.bytes;
    for (geometry g : {geometry{19, 6, 0, 6}, geometry{19, 6, 5, 0}, geometry{19, 6, -2, 3}}) {
      // Only the record's size changes; it still points at dst's memory, where a stray write would
      // land.
      resample_plane out = dst.view;
      out.width = g.dw;
      out.height = g.dh;
      f.bodies[0](&src.view, &out, nullptr, nullptr);
    }
    EXPECT_EQ(dst.bytes, before) << f.name;
  }
}

// k counts 16-bit samples, not pixels, so a two-channel pixel takes two steps. memcpy reads the
// value without requiring an aligned address.
uint16_t u16_at(const resample_plane& p, int r, int k) {
  uint16_t v;
  std::memcpy(&v, p.data + r * p.stride + 2 * k, 2);
  return v;
}
void set_u16(picture& p, int r, int k, uint16_t v) { std::memcpy(p.view.data + r * p.view.stride + 2 * k, &v, 2); }

TEST(SixteenBitPlanes, BulkAndTailRoundDifferently) {
  // Phase 32 between rows 0 and 1, no horizontal scaling.
  const float scale[2] = {1.0f, 0.5f}, offset[2] = {0.0f, 0.5f};
  {
    picture src = make(9, 2, 2, 1), dst = make(9, 1, 2, 2);
    // Nine samples make one block of eight and a tail of one. The block cuts each product on its
    // own, (1 x 32) >> 6 = 0 twice, and gives 0; the tail adds first, (32 + 32) >> 6 = 1.
    for (int k = 0; k < 9; ++k) set_u16(src, 0, k, 1), set_u16(src, 1, k, 1);
    resampler::resample_plane_u16_uu(&src.view, &dst.view, scale, offset);
    for (int k = 0; k < 8; ++k) EXPECT_EQ(u16_at(dst.view, 0, k), 0) << k;
    EXPECT_EQ(u16_at(dst.view, 0, 8), 1);
  }
  {
    picture src = make(17, 2, 2, 1), dst = make(17, 1, 1, 2);
    // With 8-bit output the block is sixteen samples. Blending at full precision gives 0x0100,
    // whose high byte is the 1 seen in the tail; the block gives 0 because low bits are dropped
    // before the rows are added.
    for (int k = 0; k < 17; ++k) set_u16(src, 0, k, 0x0080), set_u16(src, 1, k, 0x0180);
    resampler::resample_plane_u16_to_u8_uu(&src.view, &dst.view, scale, offset);
    for (int k = 0; k < 16; ++k) EXPECT_EQ(dst.view.data[k], 0) << k;
    EXPECT_EQ(dst.view.data[16], 1);
  }
}

struct table16 {
  alignas(32) uint8_t bytes[32 + 160 * 8];
};

TEST(SixteenBitRowTables, LayoutsAndWorkedSamples) {
  table16 t;
  // Byte 0 tells the two table layouts apart: it is 1 at scales 2.005 and 8, and 0 at 1.5.
  resampler::build_row_table_u16(t.bytes, 2.005f, 0.99f, 200, 40);
  EXPECT_EQ(t.bytes[0], 1) << "the first sub-block spans eight pixels";
  resampler::build_row_table_u16(t.bytes, 1.5f, 0.25f, 200, 40);
  EXPECT_EQ(t.bytes[0], 0);

  // Scale 8: the second and fourth sample of each sub-block are the sample
  // seven after the window base, unfiltered.
  std::vector<uint16_t> row(128 + 8);
  for (size_t i = 0; i < row.size(); ++i) row[i] = uint16_t(i * 509);
  resampler::build_row_table_u16(t.bytes, 8.0f, 0.0f, 128, 16);
  ASSERT_EQ(t.bytes[0], 1);
  uint16_t out[16 + 4];
  std::fill(std::begin(out), std::end(out), 0xBEEF);
  // The table is built for 16 samples but only 15 are asked for, so the sixteenth must keep its
  // 0xBEEF mark.
  resampler::scale_row_u16_u(t.bytes, reinterpret_cast<uint8_t*>(out), reinterpret_cast<uint8_t*>(row.data()), 15);
  for (int j = 0; j < 15; ++j) {
    // Odd outputs share the window of the even one before them: output 3 would sit at sample 24,
    // but its window starts at 16, so it gets sample 23.
    const int x = 8 * j, base = j % 2 == 0 ? x : x - 8;
    EXPECT_EQ(out[j], j % 2 == 0 ? row[size_t(x)] : row[size_t(base + 7)]) << j;
  }
  EXPECT_EQ(out[15], 0xBEEF) << "exactly count samples";

  // Full-scale samples stay full scale at every weight.
  std::vector<uint16_t> white(64, 65535);
  resampler::build_row_table_u16x2(t.bytes, 0.7f, 0.3f, 24, 20);
  uint16_t wide[40];
  // 20 two-channel pixels make 40 samples. The two products must be added before the shift: 65535
  // x 64 >> 6 is 65535, while cutting them apart at weight 32 would give 32767 + 32767 = 65534.
  resampler::scale_row_u16_a(t.bytes, reinterpret_cast<uint8_t*>(wide), reinterpret_cast<uint8_t*>(white.data()), 40);
  for (uint16_t v : wide) ASSERT_EQ(v, 65535);
}

// 16-bit planes: rows blended first, then each sample scaled by plain
// bilinear sampling of the blended line.
std::vector<uint16_t> model_u16(const resample_plane& s, int channels, int dw, int dh) {
  const int sw = s.width, sh = s.height, n = sw * channels;
  const float sx = (1.0f / float(dw)) * float(sw);
  const float ox = (float(sw - dw) * 0.5f) * (1.0f / float(dw));
  const int32_t step = int32_t(sx * 65536.0f), pos = int32_t(ox * 65536.0f);
  const int64_t lmax = int64_t(sw - 1) * 65536 - 1;
  const float inv = 1.0f / float(dh);
  // The vertical start is computed with its factors in a different order from model_u8; regrouping
  // them could change the last bit of the result.
  int64_t y = int32_t((inv * 32768.0f) * float(sh - dh));
  const int32_t ystep = int32_t((inv * 65536.0f) * float(sh));
  std::vector<uint16_t> out, line(static_cast<size_t>(n));
  for (int r = 0; r < dh; ++r, y += ystep) {
    int w = int((y >> 10) & 63);
    int64_t r0 = y >> 16, r1 = r0 + 1;
    if (w >= 62) ++r0, w = 0;
    r0 = std::clamp<int64_t>(r0, 0, sh - 1);
    r1 = std::clamp<int64_t>(r1, 0, sh - 1);
    // Blocks count samples across channels, not pixels: 17 one-channel samples split into 16 and
    // 1, and 17 two-channel pixels into 32 and 2.
    const int bulk = n & ~7;
    for (int k = 0; k < n; ++k) {
      const uint32_t u = u16_at(s, int(r0), k), l = u16_at(s, int(r1), k);
      // Up to the block end each product is cut separately, which can lose one unit; the tail adds
      // before cutting. 65535 x 64 still fits in 32 bits.
      line[size_t(k)] = uint16_t(w <= 2 ? u : k < bulk ? ((u * uint32_t(64 - w)) >> 6) + ((l * uint32_t(w)) >> 6)
                                                        : (u * uint32_t(64 - w) + l * uint32_t(w)) >> 6);
    }
    // Horizontal scaling starts only after the whole line is blended, the reverse of the 8-bit
    // order. It adds both products before the shift, so the block and tail difference comes from
    // the vertical step alone.
    for (int j = 0; j < dw; ++j) {
      const int64_t q = std::clamp<int64_t>(pos + int64_t(j) * step, 0, lmax);
      const int x = int(q >> 16), f = int((q >> 10) & 63);
      for (int c = 0; c < channels; ++c)
        out.push_back(sw == dw ? line[size_t(j * channels + c)]
                               : uint16_t((line[size_t(x * channels + c)] * (64 - f) +
                                           line[size_t((x + 1) * channels + c)] * f) >> 6));
    }
  }
  return out;
}

TEST(SixteenBitPlanes, MatchBilinearSampling) {
  // Scales below 2 for two channels, where each pixel's window holds both taps.
  const geometry cases[] = {{17, 9, 11, 5}, {40, 30, 23, 41}, {12, 20, 12, 7}, {7, 3, 50, 9}, {30, 12, 17, 30}};
  for (int channels : {1, 2}) {
    for (const geometry& g : cases) {
      picture src = make(g.sw, g.sh, 2 * channels, uint32_t(g.sw * 3 + g.sh));
      picture dst = make(g.dw, g.dh, 2 * channels, 6);
      (channels == 1 ? resampler::resample_plane_u16_au : resampler::resample_plane_u16x2_au)(&src.view, &dst.view,
                                                                                             nullptr, nullptr);
      // Samples are gathered row by row without the stride padding, in the order in which the
      // model emits them.
      std::vector<uint16_t> got;
      for (int r = 0; r < g.dh; ++r)
        for (int k = 0; k < g.dw * channels; ++k) got.push_back(u16_at(dst.view, r, k));
      EXPECT_EQ(got, model_u16(src.view, channels, g.dw, g.dh))
          << channels << " channels, " << g.sw << "x" << g.sh << " to " << g.dw << "x" << g.dh;
    }
  }
}

// The source row highest in memory ends exactly at a guard page, or up to 32
// bytes before it; the output is the same as from ordinary memory.
TEST(PlaneBodies, SourceRowsEndingAtAGuardPageAreReadOnlyUpToTheirEnd) {
  // The sizes cover scaling both ways, equal widths with more rows, equal heights, and the 2:1 and
  // 3:2 reductions.
  const geometry cases[] = {{40, 6, 23, 4}, {40, 6, 40, 9}, {40, 6, 17, 6}, {64, 8, 32, 4}, {48, 9, 32, 6}};
  for (const family& f : families) {
    for (const geometry& g : cases) {
      const int pixel = f.channels * f.src_sample_bytes, row_bytes = g.sw * pixel;
      const int out_row = g.dw * f.channels * f.dst_sample_bytes;
      picture ordinary = make(g.sw, g.sh, pixel, uint32_t(g.sw + g.dw));
      picture want = make(g.dw, g.dh, f.channels * f.dst_sample_bytes, 1);
      f.bodies[3](&ordinary.view, &want.view, nullptr, nullptr);
      const std::vector<uint8_t> expected = rows_of(want.view, out_row);
      for (int sign : {1, -1}) {
        // Stepping one byte at a time from 0 to 32 takes the source through every offset within 16
        // bytes.
        for (int before_end = 0; before_end <= 32; ++before_end) {
          resampler_test::guarded_buffer buf(size_t(g.sh) * row_bytes + 64);
          ASSERT_TRUE(buf.ok());
          uint8_t* top_end = buf.end() - before_end;
          // The rows are packed with no gap, so the highest one ends exactly at top_end and there
          // is no padding to absorb a read past it.
          uint8_t* lowest = top_end - size_t(g.sh) * row_bytes;
          // With a negative stride row 0 is the one nearest the guard, and with a positive stride
          // it is the last row, so both ends of the picture meet the guard.
          resample_plane s{sign > 0 ? lowest : top_end - row_bytes, sign * row_bytes, g.sw, g.sh};
          for (int r = 0; r < g.sh; ++r)
            std::memcpy(s.data + r * s.stride, ordinary.view.data + r * ordinary.view.stride, size_t(row_bytes));
          picture got = make(g.dw, g.dh, f.channels * f.dst_sample_bytes, 2);
          // Address and stride must both be multiples of 16. The conversion to unsigned keeps the
          // low bits of a negative stride: -48 counts as aligned and -40 does not.
          const bool aligned = ((reinterpret_cast<uintptr_t>(s.data) | uint32_t(s.stride)) & 15) == 0;
          // The destination from make is aligned, so the choice is only between aa and ua.
          f.bodies[aligned ? 0 : 2](&s, &got.view, nullptr, nullptr);
          ASSERT_EQ(rows_of(got.view, out_row), expected)
              << f.name << " " << g.sw << "x" << g.sh << " to " << g.dw << "x" << g.dh << ", " << before_end
              << " bytes before the guard, stride sign " << sign;
        }
      }
    }
  }
}

}  // namespace
