// The 4:2:0 row kernels: the colour rule's worked values, the byte orders,
// the fused blend, and exact row lengths for every width.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "app/resampler/tests/reference_yuv.h"
#include "app/resampler/yuv_row_kernels.h"

namespace {

using namespace resampler;

// One sample triple with the result it must give; bt709 picks which matrix's four kernels run, so
// a case never crosses matrices.
struct pixel_case {
  int y, cb, cr;
  bool bt709;
  uint8_t red, green, blue;
};

// One pixel through every RGB kernel of its matrix: red, green and blue by
// name in each byte order, alpha 255.
TEST(YuvRowKernels, WorkedPixels) {
  // Traced for (128, 128, 160): t = 74 * 128 - 1192 = 8280. With BT.601, red is (8280 + 102 * 32)
  // >> 6 = 180, green (8280 - 52 * 32) >> 6 = 103 and blue 8280 >> 6 = 129. Cr 240 would give red
  // 307, which clips to 255.
  const pixel_case cases[] = {
      {16, 128, 128, false, 0, 0, 0},       {235, 128, 128, false, 253, 253, 253},
      {235, 128, 128, true, 253, 253, 253}, {128, 128, 160, false, 180, 103, 129},
      {128, 128, 160, true, 186, 112, 129}, {128, 128, 240, false, 255, 38, 129},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.y << " " << c.cb << " " << c.cr << (c.bt709 ? " 709" : " 601"));
    const uint8_t y[8] = {uint8_t(c.y), uint8_t(c.y)}, cb[4] = {uint8_t(c.cb)}, cr[4] = {uint8_t(c.cr)};
    const uint8_t cbcr[8] = {uint8_t(c.cb), uint8_t(c.cr)};
    // Rows of 32 bytes keep each out[k] on a 16-byte boundary, which the aligned kernels need.
    alignas(16) uint8_t out[4][32];
    if (c.bt709) {
      convert_planes_to_bgra_bt709_aligned(y, cb, cr, out[0], 2);
      convert_planes_to_rgba_bt709_unaligned(y, cb, cr, out[1], 2);
      convert_row_to_bgra_bt709_unaligned(y, cbcr, out[2], 2);
      convert_row_to_rgba_bt709_aligned(y, cbcr, out[3], 2);
    } else {
      convert_planes_to_bgra_bt601_aligned(y, cb, cr, out[0], 2);
      convert_planes_to_rgba_bt601_unaligned(y, cb, cr, out[1], 2);
      convert_row_to_bgra_bt601_unaligned(y, cbcr, out[2], 2);
      convert_row_to_rgba_bt601_aligned(y, cbcr, out[3], 2);
    }
    for (int k = 0; k < 4; ++k) {
      // Relies on the call order above: even slots hold BGRA, odd slots RGBA.
      const bool bgra = k % 2 == 0;
      for (int p = 0; p < 2; ++p) {
        const uint8_t* px = out[k] + 4 * p;
        EXPECT_EQ(px[bgra ? 2 : 0], c.red);
        EXPECT_EQ(px[1], c.green);
        EXPECT_EQ(px[bgra ? 0 : 2], c.blue);
        EXPECT_EQ(px[3], 255);
      }
    }
  }
  // Full luma and full Cb: blue saturates, nothing wraps.
  const uint8_t y[8] = {255}, cb[4] = {255}, cr[4] = {128};
  alignas(16) uint8_t out[32];
  // Blue sums to 17678 + 128 * 127 = 33934, beyond a signed 16-bit word; a wrapping add would go
  // negative and clip to 0, hence the saturating one.
  convert_planes_to_bgra_bt601_aligned(y, cb, cr, out, 1);
  EXPECT_EQ(out[0], 255);
}

TEST(YuvRowKernels, BlendOfBlackAndWhiteIsMidGrey) {
  std::vector<uint8_t> black(16, 0), white(16, 255), neutral(16, 128);
  alignas(16) uint8_t uyvy[32], bgra[64];
  // Weight 32 gives (0 * 32 + 255 * 32) >> 6 = 127, truncated rather than rounded.
  blend_planes_to_uyvy_aligned(black.data(), white.data(), neutral.data(), neutral.data(), neutral.data(),
                               neutral.data(), uyvy, 32, 0, 16);
  EXPECT_EQ(uyvy[1], 127);
  EXPECT_EQ(uyvy[0], 128);
  // Luma 127 becomes (74 * 127 - 1192) >> 6 = 128 in all three colours. Both chroma lines are
  // equal, so weight 17 leaves them neutral.
  blend_rows_to_bgra_bt709_aligned(black.data(), white.data(), neutral.data(), neutral.data(), bgra, 32, 17, 16);
  for (int i = 0; i < 64; ++i) EXPECT_EQ(bgra[i], i % 4 == 3 ? 255 : 128) << i;
}

// Every kernel against the plain rule over widths 1 to 40 at an odd
// destination address: exactly width pixels, the odd last pixel repeating
// the last chroma sample.
TEST(YuvRowKernels, EveryWidthWritesExactlyItsPixels) {
  // Reaches every tail length from 1 to 7, both alone and after full eight-pixel steps.
  const int max_width = 40;
  std::vector<uint8_t> y0(max_width), y1(max_width), cb0(max_width), cb1(max_width), cr0(max_width),
      cr1(max_width), c0(max_width), c1(max_width);
  for (int i = 0; i < max_width; ++i) {
    y0[i] = uint8_t(16 + i * 5), y1[i] = uint8_t(235 - i * 3), cb0[i] = uint8_t(40 + i * 7), cb1[i] = uint8_t(200 - i);
    cr0[i] = uint8_t(90 + i * 3), cr1[i] = uint8_t(60 + i * 4);
  }
  // Unequal weights, neither of them 32, expose swapped lines or swapped luma and chroma weights.
  // At x = 0 luma is (16 * 41 + 235 * 23) >> 6 = 94.
  const int lw = 23, cw = 11;
  for (int width = 1; width <= max_width; ++width) {
    SCOPED_TRACE(width);
    const int samples = std::max(width / 2, 1);
    for (int m = 0; m < samples; ++m) {
      // Pairs past the current width's samples are still zero, so a kernel that used one would
      // miss the expected chroma.
      c0[2 * m] = cb0[m], c0[2 * m + 1] = cr0[m], c1[2 * m] = cb1[m], c1[2 * m + 1] = cr1[m];
    }
    std::vector<uint8_t> out(4 * max_width + 8, 0xEE);
    uint8_t* dst = out.data() + 1;
    auto expect_row = [&](int bpp, auto pixel) {
      for (int x = 0; x < width; ++x) {
        // Width 5 has two samples, so pixel 4 takes sample 1 instead of 2.
        const int m = std::min(x / 2, samples - 1);
        const int y = resampler_test::blend(y0[x], y1[x], lw);
        const int cb = resampler_test::blend(cb0[m], cb1[m], cw), cr = resampler_test::blend(cr0[m], cr1[m], cw);
        pixel(dst + bpp * x, x, y, cb, cr);
      }
      EXPECT_EQ(dst[bpp * width], 0xEE);
      EXPECT_EQ(out[0], 0xEE);
    };
    blend_planes_to_uyvy_unaligned(y0.data(), y1.data(), cb0.data(), cb1.data(), cr0.data(), cr1.data(), dst, lw, cw, width);
    expect_row(2, [](const uint8_t* p, int x, int y, int cb, int cr) {
      // An odd width ends on a Cb byte and its luma; the matching Cr is not written.
      EXPECT_EQ(p[0], x % 2 == 0 ? cb : cr);
      EXPECT_EQ(p[1], y);
    });
    // Refilling restores the guard bytes and stops the previous kernel's identical output from
    // passing for this one's.
    std::fill(out.begin(), out.end(), 0xEE);
    blend_rows_to_uyvy_unaligned(y0.data(), y1.data(), c0.data(), c1.data(), dst, lw, cw, width);
    expect_row(2, [](const uint8_t* p, int x, int y, int cb, int cr) {
      EXPECT_EQ(p[0], x % 2 == 0 ? cb : cr);
      EXPECT_EQ(p[1], y);
    });
    std::fill(out.begin(), out.end(), 0xEE);
    blend_planes_to_rgba_bt601_unaligned(y0.data(), y1.data(), cb0.data(), cb1.data(), cr0.data(), cr1.data(), dst, lw, cw, width);
    expect_row(4, [](const uint8_t* p, int, int y, int cb, int cr) {
      uint8_t rgb[3];
      resampler_test::to_rgb(y, cb, cr, resampler_test::bt601, rgb);
      EXPECT_EQ(std::vector<uint8_t>(p, p + 4), (std::vector<uint8_t>{rgb[0], rgb[1], rgb[2], 255}));
    });
    std::fill(out.begin(), out.end(), 0xEE);
    blend_rows_to_bgra_bt709_unaligned(y0.data(), y1.data(), c0.data(), c1.data(), dst, lw, cw, width);
    expect_row(4, [](const uint8_t* p, int, int y, int cb, int cr) {
      uint8_t rgb[3];
      resampler_test::to_rgb(y, cb, cr, resampler_test::bt709, rgb);
      EXPECT_EQ(std::vector<uint8_t>(p, p + 4), (std::vector<uint8_t>{rgb[2], rgb[1], rgb[0], 255}));
    });
  }
}

}  // namespace
