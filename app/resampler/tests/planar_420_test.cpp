// The three-plane and two-plane bodies against the resampling rule written
// out per sample, in every output format, through every alignment variant
// and with bottom-up (negative stride) pictures; the whole-picture identity
// against the direct conversions.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "app/resampler/resample_dispatch.h"
#include "app/resampler/resampler.h"
#include "app/resampler/tests/reference_yuv.h"
#include "codec/fxlib/nv12/nv12_to_packed.h"
#include "codec/fxlib/nv12/nv12_to_rgb.h"
#include "codec/fxlib/yuv_to_packed/yuv_to_packed.h"
#include "codec/fxlib/yuv_to_rgb/i420_to_rgb.h"

namespace {

using namespace resampler;
namespace ref = resampler_test;

// A plane in a buffer with a chosen misalignment; row r at data + stride x r,
// with stride negative for a bottom-up layout.
int aligned_pad(int width_bytes) { return 16 + (16 - width_bytes % 16) % 16; }

// data points into the plane's own bytes, so a copied test_plane would still address the
// original's buffer; build it in place. width counts bytes, not pixels.
struct test_plane {
  test_plane(int width_bytes, int rows, int shift, bool bottom_up, int pad)
      : width(width_bytes), height(rows), bytes(size_t(width_bytes + pad) * rows + 64) {
    const int pitch = width_bytes + pad;
    // The start is rounded up to a 32-byte boundary and then moved by shift, so shift 0 leaves it
    // 16-byte aligned and 3 or 5 does not. Rounding takes at most 31 bytes and shift at most 5,
    // which the 64 spare bytes cover.
    uint8_t* base = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(bytes.data()) + 31) & ~uintptr_t(31)) + shift;
    stride = bottom_up ? -pitch : pitch;
    // A bottom-up picture starts at its highest row in memory: with a pitch of 80 and 48 rows, row
    // 0 lies 3760 bytes above base and row 47 lies at base.
    data = bottom_up ? base + size_t(pitch) * (rows - 1) : base;
  }
  // Widening before the multiplication lets a negative stride step backwards at full pointer
  // width.
  uint8_t* row(int r) const { return data + intptr_t(stride) * r; }
  int width, height, stride;
  std::vector<uint8_t> bytes;
  uint8_t* data;
};

// Values run from 16 to 239: seed 1 at row 1, column 2 gives 14 + 13 + 29 + 2 = 58, stored as 74.
// They depend on position and seed alone, so planes that differ in shift, padding or direction
// hold the same picture.
void fill(test_plane& p, int seed) {
  for (int r = 0; r < p.height; ++r)
    for (int x = 0; x < p.width; ++x) p.row(r)[x] = uint8_t(16 + ((x * 7 + r * 13 + seed * 29 + (x * r) % 11) % 224));
}

enum class format { uyvy, bgra601, bgra709, rgba601, rgba709 };
// Two UYVY pixels share one Cb and one Cr, hence two bytes per pixel.
int bytes_per_pixel(format f) { return f == format::uyvy ? 2 : 4; }

struct source {
  // With shift 0 the planes start on a 16-byte boundary and their pitches are multiples of 16.
  // With shift 3 the luma pitch becomes w + 5 and luma, cb and cbcr start off the boundary, while
  // cr stays aligned. Chroma sizes round down: 63x47 luma has 31x23 chroma.
  source(int w, int h, int shift, bool bottom_up)
      : luma(w, h, shift, bottom_up, shift ? 5 : aligned_pad(w)), cb(w / 2, h / 2, shift, bottom_up, aligned_pad(w / 2)),
        cr(w / 2, h / 2, 0, bottom_up, aligned_pad(w / 2)), cbcr(2 * (w / 2), h / 2, shift, bottom_up, aligned_pad(2 * (w / 2))) {
    // Different seeds keep the planes distinct, so swapped Cb and Cr would show. cb and cr must be
    // filled before the loop below interleaves them into cbcr, which gives both layouts the same
    // picture.
    fill(luma, 1), fill(cb, 2), fill(cr, 3);
    for (int r = 0; r < h / 2; ++r)
      for (int m = 0; m < w / 2; ++m) cbcr.row(r)[2 * m] = cb.row(r)[m], cbcr.row(r)[2 * m + 1] = cr.row(r)[m];
  }
  test_plane luma, cb, cr, cbcr;
};

// The general row loop per sample (any picture that is not a whole-picture
// identity of even size).
// Windows hold 16 bytes: a one-byte sample more than 14 past the start of
// its four-sample window takes the window's byte 15, and the second pair of
// a two-pair window more than 6 pairs on takes the window's pair 7.
std::vector<uint8_t> reference(const source& s, int w, int h, format f, const float* scale, const float* offset,
                               bool interleaved = false) {
  const int W = s.luma.width, H = s.luma.height, CW = W / 2, CH = H / 2;
  // A mapping counts only when both pointers are set; otherwise the picture is fitted to the
  // output size.
  const bool given = scale && offset;
  // The reciprocal is rounded to single precision before it is multiplied. W / w could round
  // differently and move the fixed-point step by one, as happens at a height of 2213.
  const float sx = given ? scale[0] : (1.0f / w) * W, sy = given ? scale[1] : (1.0f / h) * H;
  // The fitted offset lines up the picture centres: 64 to 32 gives 32 x 0.5 / 32 = 0.5, so output
  // 0 falls midway between source samples 0 and 1.
  const float ox = given ? offset[0] : (float(W - w) * 0.5f) * (1.0f / w);
  const float oy = given ? offset[1] : (float(H - h) * 0.5f) * (1.0f / h);
  // Columns are copied when the widths match and the mapping strays less than 0.1 from the fitted
  // one. This looks at x alone, so rows may still move or blend.
  const bool identity_x = W == w && std::fabs(sx * w - W) < 0.1f && (!given || std::fabs(ox - (float(W - w) * 0.5f) * (1.0f / w)) < 0.1f);
  const int samples = std::max(w / 2, 1);
  // Chroma uses the luma step but half the luma offset. For 64 to 32 the offsets are 0.5 and 0.25,
  // which give weights of 32 and 16 out of 64 for the second sample.
  const int lx = ref::fixed(ox), cx = ref::fixed(ox * 0.5f), step = ref::fixed(sx);
  auto luma_at = [&](int r, int x) {
    if (identity_x) return int(s.luma.row(r)[x]);
    const auto t = ref::tap_at(lx, step, x, W);
    const int base = ref::tap_at(lx, step, x - x % 4, W).index;
    // From 640 to 100 the step is 6.4 and the offset 2.7. Output 0 starts its window at sample 2;
    // output 2 taps sample 15, 13 past the start, and is blended; output 3 would tap 21, 19 past,
    // and takes sample 17 unfiltered.
    if (t.index - base > 14) return int(s.luma.row(r)[base + 15]);
    return ref::blend(s.luma.row(r)[t.index], s.luma.row(r)[t.index + 1], t.weight);
  };
  auto chroma_at = [&](const test_plane& p, int r, int m) {
    if (identity_x) return int(p.row(r)[m]);
    const auto t = ref::tap_at(cx, step, m, CW);
    // Interleaved windows restart every two pairs, separate planes every four samples, so the two
    // layouts can differ at strong reductions. From 640 to 100, pair 4 taps 26 and pair 5 taps 33,
    // 7 further on: the two-plane rule takes pair 33 whole, while the three-plane rule still
    // blends 33 with 34.
    const int base = ref::tap_at(cx, step, m - m % (interleaved ? 2 : 4), CW).index;
    if (interleaved ? (m % 2 == 1 && t.index - base >= 7) : t.index - base > 14)
      return int(p.row(r)[interleaved ? base + 7 : base + 15]);
    return ref::blend(p.row(r)[t.index], p.row(r)[t.index + 1], t.weight);
  };
  // Rows are packed without padding, the same form that rows_of produces.
  std::vector<uint8_t> out(size_t(w) * h * bytes_per_pixel(f));
  const int64_t vstep = ref::fixed(sy), first = ref::fixed(oy);
  for (int i = 0; i < h; ++i) {
    const auto l = ref::rows_at(first + vstep * i, 16, H);
    // Luma and chroma read the same 16.16 position, and the shift of 17 halves it for chroma. At
    // 1.946 luma blends rows 1 and 2 with weight 60, while chroma stands at 0.973, weight 62, and
    // takes row 1 whole.
    const auto c = ref::rows_at(first + vstep * i, 17, CH);
    // The luma weight decides for chroma too. At equal heights output row 1 sits at chroma
    // position 0.5, yet chroma row 0 is taken alone because luma needs no blend there.
    const bool single = l.weight <= 2;
    for (int x = 0; x < w; ++x) {
      // At odd widths the last pixel has no chroma sample of its own: for w = 61 there are 30
      // samples, and pixel 60 uses sample 29 instead of 30.
      const int m = std::min(x / 2, samples - 1);
      // Each row is scaled horizontally before the two are blended. Both blends round, so swapping
      // the order could change the result.
      const int y = single ? luma_at(l.upper, x) : ref::blend(luma_at(l.upper, x), luma_at(l.lower, x), l.weight);
      auto chroma = [&](const test_plane& p) {
        return single ? chroma_at(p, c.upper, m) : ref::blend(chroma_at(p, c.upper, m), chroma_at(p, c.lower, m), c.weight);
      };
      const int cb = chroma(s.cb), cr = chroma(s.cr);
      uint8_t* px = out.data() + (size_t(i) * w + x) * bytes_per_pixel(f);
      if (f == format::uyvy) {
        // Even pixels carry Cb and odd pixels Cr, both taken from the sample the pair shares.
        px[0] = uint8_t(x % 2 == 0 ? cb : cr), px[1] = uint8_t(y);
        continue;
      }
      uint8_t rgb[3];
      // Conversion comes last, on samples already scaled in both directions; converting first
      // would round at a different point.
      ref::to_rgb(y, cb, cr, (f == format::bgra601 || f == format::rgba601) ? ref::bt601 : ref::bt709, rgb);
      const bool bgra = f == format::bgra601 || f == format::bgra709;
      px[0] = bgra ? rgb[2] : rgb[0], px[1] = rgb[1], px[2] = bgra ? rgb[0] : rgb[2], px[3] = 255;
    }
  }
  return out;
}

using three_plane_body = void (*)(const resample_plane*, const resample_plane*, const resample_plane*,
                                  const resample_plane*, const float*, const float*);
using two_plane_body = void (*)(const resample_plane*, const resample_plane*, const resample_plane*, const float*,
                                const float*);

// The four bodies stand in the order aa, au, ua, uu: the first letter is the source alignment, the
// second the destination. The variant loop derives both from the index.
struct family {
  format f;
  three_plane_body i420[4];
  two_plane_body nv12[4];
};

#define ZAV_BODIES(name) {name##_aa, name##_au, name##_ua, name##_uu}
const family families[] = {
    {format::uyvy, ZAV_BODIES(resample_i420_to_uyvy), ZAV_BODIES(resample_nv12_to_uyvy)},
    {format::bgra601, ZAV_BODIES(resample_i420_to_bgra_bt601), ZAV_BODIES(resample_nv12_to_bgra_bt601)},
    {format::bgra709, ZAV_BODIES(resample_i420_to_bgra_bt709), ZAV_BODIES(resample_nv12_to_bgra_bt709)},
    {format::rgba601, ZAV_BODIES(resample_i420_to_rgba_bt601), ZAV_BODIES(resample_nv12_to_rgba_bt601)},
    {format::rgba709, ZAV_BODIES(resample_i420_to_rgba_bt709), ZAV_BODIES(resample_nv12_to_rgba_bt709)},
};
#undef ZAV_BODIES

// Walking by row() puts a bottom-up picture back in top-down order and leaves the padding out of
// the comparison.
std::vector<uint8_t> rows_of(const test_plane& p, int row_bytes) {
  std::vector<uint8_t> v;
  for (int r = 0; r < p.height; ++r) v.insert(v.end(), p.row(r), p.row(r) + row_bytes);
  return v;
}

// scale and offset are passed on only when mapped is true; otherwise the bodies get null pointers
// and fit the picture.
struct size_case {
  int W, H, w, h;
  bool mapped;
  float scale[2], offset[2];
};

TEST(Planar420, BodiesFollowTheRuleInEveryFormatAndVariant) {
  const size_case cases[] = {
      {64, 48, 32, 24, false, {}, {}},           // halves: luma 32/32, chroma 48/16
      {64, 48, 48, 36, false, {}, {}},
      {64, 48, 64, 40, true, {1, 1}, {0, 1.946044921875f}},  // rows in place; chroma weight 62 takes row 1
      {64, 48, 64, 24, false, {}, {}},           // same width: no table
      {48, 20, 80, 20, false, {}, {}},           // same height, wider: single-row kernels
      {63, 47, 31, 23, false, {}, {}},           // odd sizes
      {30, 22, 61, 45, false, {}, {}},
      {61, 45, 61, 45, false, {}, {}},           // odd identity: rows kept, last pixel repeats chroma
      {640, 16, 100, 7, false, {}, {}},          // downscale past 6: window byte 15 rule
      {64, 48, 40, 30, true, {1.5f, 1.4f}, {-3.0f, 50.0f}},  // above the first and past the last row
  };
  for (const auto& c : cases) {
    for (bool bottom_up : {false, true}) {
      SCOPED_TRACE(testing::Message() << c.W << "x" << c.H << " to " << c.w << "x" << c.h << (bottom_up ? " bottom-up" : ""));
      // Both sources hold the same pixels, so the expected bytes computed from the aligned one
      // also serve the shifted one.
      const source aligned(c.W, c.H, 0, bottom_up), shifted(c.W, c.H, 3, bottom_up);
      const float* scale = c.mapped ? c.scale : nullptr;
      const float* offset = c.mapped ? c.offset : nullptr;
      for (const family& fam : families) {
        const int bpp = bytes_per_pixel(fam.f);
        const auto expected = reference(aligned, c.w, c.h, fam.f, scale, offset);
        // The two-plane bodies need their own expectation because of the pair window rule.
        const auto expected_pairs = reference(aligned, c.w, c.h, fam.f, scale, offset, true);
        for (int v = 0; v < 4; ++v) {
          const source& s = v < 2 ? aligned : shifted;
          const bool dst_aligned = v % 2 == 0;
          // The unaligned output starts 5 bytes off the boundary and has only 3 bytes between
          // rows, so its pitch is odd.
          test_plane out(c.w * bpp, c.h, dst_aligned ? 0 : 5, bottom_up, dst_aligned ? aligned_pad(c.w * bpp) : 3);
          const resample_plane y = source_plane(s.luma.data, s.luma.stride, c.W, c.H);
          const resample_plane cb = source_plane(s.cb.data, s.cb.stride, c.W / 2, c.H / 2);
          const resample_plane cr = source_plane(s.cr.data, s.cr.stride, c.W / 2, c.H / 2);
          // The width counts Cb/Cr pairs, not bytes, so it equals that of the separate chroma
          // planes.
          const resample_plane cbcr = source_plane(s.cbcr.data, s.cbcr.stride, c.W / 2, c.H / 2);
          const resample_plane d{out.data, out.stride, c.w, c.h};
          fam.i420[v](&y, &cb, &cr, &d, scale, offset);
          EXPECT_EQ(rows_of(out, c.w * bpp), expected) << "i420 format " << int(fam.f) << " variant " << v;
          fam.nv12[v](&y, &cbcr, &d, scale, offset);
          EXPECT_EQ(rows_of(out, c.w * bpp), expected_pairs) << "nv12 format " << int(fam.f) << " variant " << v;
        }
      }
    }
  }
}

TEST(Planar420, SameSizeIsTheDirectConversion) {
  const int W = 96, H = 34;
  const source s(W, H, 0, false);
  // The tolerance applies to the scaled size: the width comes to 96.09 and the height to 33.91,
  // both within 0.1 of the source. The offsets are 0.05 away from the fitted 0.
  const float near_scale[2] = {1.0f + 0.09f / W, 1.0f - 0.09f / H}, near_offset[2] = {0.05f, -0.05f};
  const float one_axis[2] = {2.0f, 2.0f};
  struct entry {
    int bpp;
    // The lambdas capture s, W and H by reference, so the entries must not outlive this test body.
    std::function<void(uint8_t*, int, const float*, const float*)> resample;
    std::function<void(uint8_t*, int)> direct;
  };
  const entry entries[] = {
      {2, [&](uint8_t* d, int st, const float* sc, const float* of) { resample_i420_to_uyvy_scaled(s.luma.data, s.luma.stride, s.cb.data, s.cb.stride, s.cr.data, s.cr.stride, W, H, d, st, W, H, sc, of); },
       [&](uint8_t* d, int st) { fxlib::i420_to_uyvy(s.luma.data, s.luma.stride, s.cb.data, s.cb.stride, s.cr.data, s.cr.stride, d, st, W, H); }},
      {4, [&](uint8_t* d, int st, const float* sc, const float* of) { resample_i420_to_bgra_scaled(s.luma.data, s.luma.stride, s.cb.data, s.cb.stride, s.cr.data, s.cr.stride, W, H, d, st, W, H, sc, of); },
       [&](uint8_t* d, int st) { fxlib::i420_to_bgra_bt709(s.luma.data, s.luma.stride, s.cb.data, s.cb.stride, s.cr.data, s.cr.stride, d, st, W, H); }},
      {4, [&](uint8_t* d, int st, const float* sc, const float* of) { resample_i420_to_rgba_bt601_scaled(s.luma.data, s.luma.stride, s.cb.data, s.cb.stride, s.cr.data, s.cr.stride, W, H, d, st, W, H, sc, of); },
       [&](uint8_t* d, int st) { fxlib::i420_to_rgba_bt601(s.luma.data, s.luma.stride, s.cb.data, s.cb.stride, s.cr.data, s.cr.stride, d, st, W, H); }},
      {2, [&](uint8_t* d, int st, const float* sc, const float* of) { resample_nv12_to_uyvy_scaled(s.luma.data, s.luma.stride, s.cbcr.data, s.cbcr.stride, W, H, d, st, W, H, sc, of); },
       [&](uint8_t* d, int st) { fxlib::nv12_to_uyvy(s.luma.data, s.luma.stride, s.cbcr.data, s.cbcr.stride, d, st, W, H); }},
      {4, [&](uint8_t* d, int st, const float* sc, const float* of) { resample_nv12_to_rgba_scaled(s.luma.data, s.luma.stride, s.cbcr.data, s.cbcr.stride, W, H, d, st, W, H, sc, of); },
       [&](uint8_t* d, int st) { fxlib::nv12_to_rgba_bt709(s.luma.data, s.luma.stride, s.cbcr.data, s.cbcr.stride, d, st, W, H); }},
      {4, [&](uint8_t* d, int st, const float* sc, const float* of) { resample_nv12_to_bgra_bt601_scaled(s.luma.data, s.luma.stride, s.cbcr.data, s.cbcr.stride, W, H, d, st, W, H, sc, of); },
       [&](uint8_t* d, int st) { fxlib::nv12_to_bgra_bt601(s.luma.data, s.luma.stride, s.cbcr.data, s.cbcr.stride, d, st, W, H); }},
  };
  for (const auto& e : entries) {
    const int stride = W * e.bpp;
    std::vector<uint8_t> want(size_t(stride) * H), got(size_t(stride) * H);
    e.direct(want.data(), stride);
    e.resample(got.data(), stride, nullptr, nullptr);
    EXPECT_EQ(got, want);
    // Clearing the buffer keeps a call that writes nothing from passing on the bytes of the call
    // before.
    std::fill(got.begin(), got.end(), 0);
    e.resample(got.data(), stride, near_scale, near_offset);
    EXPECT_EQ(got, want) << "within 0.1 of the fitted mapping";
    std::fill(got.begin(), got.end(), 0);
    e.resample(got.data(), stride, one_axis, nullptr);
    EXPECT_EQ(got, want) << "a scale without an offset is ignored";
  }
}

TEST(Planar420, DefaultMatrixEntriesAreBt709) {
  const source s(50, 30, 0, false);
  std::vector<uint8_t> a(36 * 20 * 4), b(a.size()), c(a.size()), d(a.size());
  resample_i420_to_bgra(s.luma.data, s.luma.stride, s.cb.data, s.cb.stride, s.cr.data, s.cr.stride, 50, 30, a.data(), 144, 36, 20);
  resample_i420_to_bgra_bt709(s.luma.data, s.luma.stride, s.cb.data, s.cb.stride, s.cr.data, s.cr.stride, 50, 30, b.data(), 144, 36, 20);
  resample_nv12_to_rgba(s.luma.data, s.luma.stride, s.cbcr.data, s.cbcr.stride, 50, 30, c.data(), 144, 36, 20);
  resample_nv12_to_rgba_bt709(s.luma.data, s.luma.stride, s.cbcr.data, s.cbcr.stride, 50, 30, d.data(), 144, 36, 20);
  EXPECT_EQ(a, b);
  EXPECT_EQ(c, d);
  // Blue is byte 0 in BGRA and byte 2 in RGBA. The three-plane and two-plane results can be
  // compared here because 50 to 36 is a step of about 1.4, too small to reach either window limit.
  for (size_t i = 0; i < a.size(); i += 4) ASSERT_EQ(a[i], c[i + 2]) << "BGRA and RGBA swap red and blue only";
}

TEST(Planar420, HeightOf2213KeepsWholeRowsUntil2048) {
  // (1 / 2213) x 2213 is below 1 in single precision: the step is 65535.
  const source s(8, 2213, 0, false);
  // Widening from 8 to 12 keeps this off the whole-picture identity, so the rows go through the
  // general loop.
  std::vector<uint8_t> out(size_t(12) * 2 * 2213);
  resample_i420_to_uyvy(s.luma.data, s.luma.stride, s.cb.data, s.cb.stride, s.cr.data, s.cr.stride, 8, 2213,
                        out.data(), 24, 12, 2213);
  EXPECT_EQ(out, reference(s, 12, 2213, format::uyvy, nullptr, nullptr));
  // Position 65535 x i falls i short of row i in 1/65536 units. Up to i = 2048 the weight is still
  // 62 or more, which takes row i whole. At 2100 the fraction is 65536 - 2100 = 63436, weight 61,
  // so rows 2099 and 2100 are blended.
  const auto rows = ref::rows_at(int64_t(65535) * 2100, 16, 2213);
  EXPECT_EQ(rows.upper, 2099);
  EXPECT_EQ(rows.weight, 61);
}

TEST(Planar420, UnservableRequestsWriteNothing) {
  const source s(64, 48, 0, false);
  // The fill marks untouched bytes, and the buffer is larger than any output requested below.
  std::vector<uint8_t> out(64 * 48 * 4, 0xAB);
  const float zero_scale[2] = {0.0f, 1.0f}, huge_offset[2] = {1e30f, 0.0f}, nan_scale[2] = {NAN, 1.0f}, offset[2] = {}, negative_scale[2] = {2.0f, -1.0f}, one_scale[2] = {1.0f, 1.0f};
  resample_i420_to_uyvy(s.luma.data, s.luma.stride, s.cb.data, s.cb.stride, s.cr.data, s.cr.stride, 64, 48, out.data(), 128, 32, 0);
  resample_i420_to_uyvy(s.luma.data, s.luma.stride, s.cb.data, s.cb.stride, s.cr.data, s.cr.stride, 64, 48, out.data(), 128, 0, 10);
  // A width of 1 leaves no chroma sample, since 1 / 2 is 0.
  resample_i420_to_uyvy(s.luma.data, s.luma.stride, s.cb.data, s.cb.stride, s.cr.data, s.cr.stride, 1, 48, out.data(), 128, 32, 10);
  // The planes have only 48 rows, so this height has to be refused before any row is read. 40000
  // also exceeds 32767, the largest whole part of a signed 16.16 position.
  resample_i420_to_uyvy(s.luma.data, s.luma.stride, s.cb.data, s.cb.stride, s.cr.data, s.cr.stride, 64, 40000, out.data(), 128, 32, 10);
  // A width of 3 leaves one Cb/Cr pair, with no neighbour to blend it with.
  resample_nv12_to_uyvy(s.luma.data, s.luma.stride, s.cbcr.data, s.cbcr.stride, 3, 48, out.data(), 128, 32, 10);
  resample_nv12_to_bgra_scaled(s.luma.data, s.luma.stride, s.cbcr.data, s.cbcr.stride, 64, 48, out.data(), 256, 32, 10, zero_scale, offset);
  // Every ordered comparison with NaN is false, so a bare check for scale <= 0 would let it
  // through.
  resample_nv12_to_bgra_scaled(s.luma.data, s.luma.stride, s.cbcr.data, s.cbcr.stride, 64, 48, out.data(), 256, 32, 10, nan_scale, offset);
  resample_i420_to_rgba_scaled(s.luma.data, s.luma.stride, s.cb.data, s.cb.stride, s.cr.data, s.cr.stride, 64, 48, out.data(), 256, 32, 10, negative_scale, offset);
  // 1e30 cannot be held in fixed point, although the scale beside it is usable.
  resample_i420_to_rgba_scaled(s.luma.data, s.luma.stride, s.cb.data, s.cb.stride, s.cr.data, s.cr.stride, 64, 48, out.data(), 256, 32, 10, one_scale, huge_offset);
  for (uint8_t b : out) ASSERT_EQ(b, 0xAB);
}

TEST(Planar420, AlignmentChoiceLooksAtEveryPlaneAndTheStride) {
  alignas(16) uint8_t buffer[64];
  // With a stride of 33 the first row is aligned and the second is not, so the address alone
  // cannot settle the choice.
  const resample_plane aligned{buffer, 32, 8, 2}, odd_stride{buffer, 33, 8, 2}, odd_data{buffer + 1, 32, 8, 2};
  EXPECT_TRUE(planes_aligned({&aligned, &aligned, &aligned}));
  EXPECT_FALSE(planes_aligned({&aligned, &aligned, &odd_stride}));
  EXPECT_FALSE(planes_aligned({&odd_data, &aligned, &aligned}));
  std::string chosen;
  // The order of the loops gives the order of the string; a callback that ran twice or not at all
  // would change it.
  for (bool src : {true, false})
    for (bool dst : {true, false})
      call_alignment_variant(src, dst, [&] { chosen += "aa "; }, [&] { chosen += "au "; }, [&] { chosen += "ua "; },
                             [&] { chosen += "uu "; });
  EXPECT_EQ(chosen, "aa au ua uu ");
}

}  // namespace
