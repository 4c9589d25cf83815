// Colour matching: identity on equal frames, a luma shift, a chroma spread
// doubled, the pixel loop's worked value, odd widths and empty frames.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>

#include "vision/color_matching.h"

namespace {

using Kelvo::Bitmaps::bitmap_422;
using Kelvo::Bitmaps::pixel_ycbcr_u8;
using Zurudezave::Optic::color_matching;
using frame = bitmap_422<pixel_ycbcr_u8>;

// Luma 60..180 and chroma 128 +- spread, deterministic.
frame textured(int w, int h, int luma_shift = 0, int chroma_spread = 20, unsigned seed = 3)
{
    // The draws come from one seeded generator in a fixed order (two lumas, then Cb, then Cr), so
    // two calls with the same size and seed differ only by the shift and the spread asked for. The
    // tests lean on that to know the right answer in advance.
    frame f;
    f.resize(w, h);
    std::mt19937 rng(seed);
    // Pairs are filled whole, so widths 63 and 64 both make 32 pairs a row from the same draws and
    // hold the same values; an odd frame has no unset second luma.
    for (int y = 0; y < h; ++y)
        for (int p = 0; p < (w + 1) / 2; ++p) {
            const int a = 60 + static_cast<int>(rng() % 121), b = 60 + static_cast<int>(rng() % 121);
            const int cb = static_cast<int>(rng() % 2001) - 1000, cr = static_cast<int>(rng() % 2001) - 1000;
            // The members go in as Cb, Y0, Cr, Y1. Chroma is scaled in integers and cut toward
            // zero: a draw of 999 gives 128 + 19 at spread 20 and 128 + 39 at spread 40. With the
            // default 60..180, a luma shift of 30 ends at 210 and does not wrap.
            f.ptr(y)[p] = {std::uint8_t(128 + cb * chroma_spread / 1000), std::uint8_t(a + luma_shift),
                           std::uint8_t(128 + cr * chroma_spread / 1000), std::uint8_t(b + luma_shift)};
        }
    return f;
}

// Makes apply_procamp callable from the tests with hand-written values. Only the static function
// is used; no procamp object is created.
struct procamp : color_matching {
    procamp() : color_matching(frame(), frame()) {}
    static void apply(const float* v, const frame& s, frame& d) { apply_procamp(v, s, d); }
};

// Each fit compares two frames whose relation is known from how textured() built them, so the
// expected parameters can be written down directly.
TEST(color_matching, fits)
{
    const frame a = textured(64, 32);
    const color_matching same(a, a, true);
    // Equal frames have to give the identity exactly, not just nearly, hence EXPECT_EQ on floats.
    EXPECT_EQ(same.brightness(), 0.0f);
    EXPECT_EQ(same.contrast(), 1.0f);
    EXPECT_EQ(same.saturation(), 1.0f);
    EXPECT_EQ(same.u_offset(), 0.0f);
    EXPECT_EQ(same.v_offset(), 0.0f);

    const color_matching shifted(a, textured(64, 32, 30));
    // Brightness is on a scale where 255 levels are 1, so 30 levels come out as about 0.118, while
    // contrast must not absorb any of the shift.
    EXPECT_NEAR(shifted.contrast(), 1.0f, 0.01f);
    EXPECT_NEAR(shifted.brightness(), 30.0f / 255.0f, 0.01f);

    const color_matching doubled(textured(64, 32, 0, 20), textured(64, 32, 0, 40));
    // The wider tolerance leaves room for the integer cut in textured(), which keeps the second
    // spread from being exactly twice the first for each sample.
    EXPECT_NEAR(doubled.saturation(), 2.0f, 0.05f);
    EXPECT_NEAR(doubled.u_offset(), 0.0f, 0.01f);

    // A contrast change: the fitted values, applied, reproduce the
    // reference's statistics.
    frame flat_chroma = textured(64, 32, 0, 20), stretched = flat_chroma;
    for (int y = 0; y < 32; ++y)
        for (int p = 0; p < 32; ++p) {
            auto& q = stretched.ptr(y)[p];
            q.y0 = std::uint8_t(2 * (q.y0 - 60) + 20);
            q.y1 = std::uint8_t(2 * (q.y1 - 60) + 20);
        }
    const color_matching contrast(flat_chroma, stretched);
    EXPECT_NEAR(contrast.contrast(), 2.0f, 0.02f);
    frame applied;
    applied.resize(64, 32);
    // The order of the five values matters: brightness, contrast, saturation, then the offsets of
    // Cb and Cr. The hand-written arrays further down follow it too.
    const float values[5] = {contrast.brightness(), contrast.contrast(), contrast.saturation(), contrast.u_offset(),
                             contrast.v_offset()};
    procamp::apply(values, flat_chroma, applied);
    const color_matching::image_statistics got(applied), want(stretched);
    EXPECT_NEAR(got.mean_y, want.mean_y, 0.005f);
    EXPECT_NEAR(got.var_y, want.var_y, 0.002f);
    EXPECT_NEAR(got.mean_cb, want.mean_cb, 0.005f);
    // An explicit false as third argument must give exactly the brightness that leaving it out
    // gave; the frames are rebuilt from the same seed, so nothing else differs.
    EXPECT_EQ(color_matching(a, textured(64, 32, 30), false).brightness(), shifted.brightness());

    // Odd widths: the last pair is converted whole, and the fit is the same
    // as for the frame's even-width twin to within rounding.
    const color_matching odd(textured(63, 32), textured(63, 32, 30));
    EXPECT_NEAR(odd.brightness(), shifted.brightness(), 0.01f);

    // Empty frames give the identity, without dividing by zero.
    for (const color_matching& e : {color_matching(frame(), a), color_matching(a, frame())}) {
        // The empty frame is tried once as the first and once as the second argument.
        EXPECT_EQ(e.brightness(), 0.0f);
        EXPECT_EQ(e.contrast(), 1.0f);
        EXPECT_EQ(e.saturation(), 1.0f);
    }
}

TEST(color_matching, statistics_and_pixel_loop)
{
    // One pair is the whole frame: lumas 0 and 255 have mean 0.5 and variance 0.25 on the 0..1
    // scale, and a single chroma sample has variance 0.
    frame f;
    f.resize(2, 1);
    f.ptr(0)[0] = {0, 0, 255, 255};
    const color_matching::image_statistics s(f);
    EXPECT_NEAR(s.mean_y, 0.5f, 1e-6f);
    EXPECT_NEAR(s.var_y, 0.25f, 1e-6f);
    EXPECT_NEAR(s.mean_cr, 1.0f, 1e-6f);
    EXPECT_NEAR(s.var_cb, 0.0f, 1e-6f);
    color_matching::image_statistics t(f), u(textured(4, 4));
    const float before = u.mean_y;
    // Move assignment has to exchange the two: afterwards u holds the 0.5 that t had. A plain copy
    // would pass the first check and fail the second.
    t = std::move(u);
    EXPECT_FLOAT_EQ(t.mean_y, before);
    EXPECT_FLOAT_EQ(u.mean_y, 0.5f);

    // Saturation 2, offsets 0: Cb 128 stays, Cb 160 becomes 192; identity copies.
    frame src, dst;
    src.resize(9, 1);
    dst.resize(9, 1);
    // Nine pixels take five pairs, the last one half outside the width. Y0 runs from 40 to 44, so
    // a pair written to the wrong place shows.
    for (int p = 0; p < 5; ++p) src.ptr(0)[p] = {std::uint8_t(p == 0 ? 128 : 160), std::uint8_t(40 + p), 128, 200};
    const float sat2[5] = {0, 1, 2, 0, 0};
    procamp::apply(sat2, src, dst);
    EXPECT_EQ(dst.ptr(0)[0].cb, 128);
    for (int p = 1; p < 5; ++p) {
        EXPECT_EQ(dst.ptr(0)[p].cb, 192) << p;  // the odd width's last pair too
        EXPECT_EQ(dst.ptr(0)[p].y0, 40 + p);
        EXPECT_EQ(dst.ptr(0)[p].y1, 200);
    }
    const frame any = textured(37, 3);
    frame out;
    out.resize(37, 3);
    const float identity[5] = {0, 1, 1, 0, 0};
    procamp::apply(identity, any, out);
    // Width 37 takes 19 pairs, so the loop includes the last pair and its second luma, which lies
    // past the width.
    for (int y = 0; y < 3; ++y)
        for (int p = 0; p < 19; ++p) {
            EXPECT_EQ(out.ptr(y)[p].cb, any.ptr(y)[p].cb);
            EXPECT_EQ(out.ptr(y)[p].y1, any.ptr(y)[p].y1);
        }
}

}  // namespace
