/*
 * Checks the conversions between packed 4:2:2 pictures and planar or semi-planar layouts, and the
 * copying of an alpha plane. Each case builds a patterned source with picture, fills the targets
 * with one known byte through plane, converts, and compares pixel by pixel with values taken from
 * the source. Pixels that still hold the fill byte show what a conversion leaves alone: an odd
 * last column and, for 4:2:0, an odd last line. The widths lie on both sides of 64, since the
 * full-range conversion computes luma differently in whole blocks of 64 pixels.
 */
#include "kelvo/bitmaps/convert_image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

namespace Kelvo::Bitmaps {
namespace {

// A packed picture whose every byte is distinct enough to tell positions apart.
image_422 picture(int w, int h)
{
    image_422 img;
    // An ASSERT cannot be used here, because it returns without a value and this function returns
    // a picture.
    EXPECT_TRUE(img.resize(w, h));
    // The pair count is rounded up, so an odd width has its last, half-used pair filled too. Each
    // component also changes with the line, which shows when chroma is taken from the wrong one.
    for (int y = 0; y < h; ++y)
        for (int k = 0; k < (w + 1) / 2; ++k)
            img.ptr(y)[k] = {std::uint8_t(16 + 3 * k + y), std::uint8_t(20 + 7 * k + 11 * y), std::uint8_t(200 - 5 * k - y),
                             std::uint8_t(240 - 2 * k - 13 * y)};
    return img;
}

template <typename P>
bitmap<P> plane(int w, int h, std::uint8_t fill)
{
    // Halved sizes can be 0, as for w = 1. At least one pixel is kept, so there is always memory
    // to fill and no resize of an empty target hides a stray write.
    bitmap<P> b(std::max(w, 1), std::max(h, 1), 0, 0);
    std::uint8_t* bytes = reinterpret_cast<std::uint8_t*>(b());
    // Fills whole rows by stride, so padding, if there were some, would carry the mark as well.
    std::fill(bytes, bytes + b.yres() * b.stride_in_bytes(), fill);
    return b;
}

// Even columns are the first luma of a pair and odd columns the second.
int luma_of(const image_422& s, int x, int y) { return x & 1 ? s.ptr(y)[x / 2].y1 : s.ptr(y)[x / 2].y0; }

constexpr std::uint8_t unset = 0xA5;

TEST(ConvertImage, SplitsToSemiPlanar422And420OnOddSizes)
{
    // Width 1 has no whole pair at all, and 67 leaves a single column after 33 pairs.
    for (int w : {1, 2, 5, 8, 67, 70})
        for (int h : {1, 2, 5}) {
            const image_422 src = picture(w, h);
            auto y = plane<pixel_y_u8>(w, h, unset);
            auto cbcr = plane<pixel_cbcr_u8>(w / 2, h, unset);
            convert_image_ycbcr__to__y_cbcr_422(src, y, cbcr);
            for (int r = 0; r < h; ++r)
                for (int x = 0; x < w; ++x) {
                    // Only whole pairs are converted: for w = 5 columns 0 to 3 are written and
                    // column 4 keeps the fill byte.
                    const bool whole = x < w / 2 * 2;
                    EXPECT_EQ(y(x, r).y, whole ? luma_of(src, x, r) : unset) << w << "x" << h << " " << x << "," << r;
                    if (x < w / 2) {
                        EXPECT_EQ(cbcr(x, r).cb, src.ptr(r)[x].cb);
                        EXPECT_EQ(cbcr(x, r).cr, src.ptr(r)[x].cr);
                    }
                }

            auto y0 = plane<pixel_y_u8>(w, h, unset);
            auto c0 = plane<pixel_cbcr_u8>(w / 2, h / 2, unset);
            convert_image_ycbcr__to__y_cbcr_420(src, y0, c0);
            for (int r = 0; r < h; ++r)
                for (int x = 0; x < w; ++x) {
                    const bool converted = x < w / 2 * 2 && r < h / 2 * 2;
                    EXPECT_EQ(y0(x, r).y, converted ? luma_of(src, x, r) : unset);
                    if (x < w / 2 && r < h / 2) {
                        EXPECT_EQ(c0(x, r).cb, src.ptr(2 * r)[x].cb);  // the upper line's chroma
                        EXPECT_EQ(c0(x, r).cr, src.ptr(2 * r)[x].cr);
                    }
                }
        }
}

TEST(ConvertImage, PlanarSplitAndPackBack)
{
    for (int w : {1, 5, 64, 65, 70})
        for (int h : {1, 4, 5}) {
            const image_422 src = picture(w, h);
            auto y = plane<pixel_y_u8>(w, h, unset);
            auto cb = plane<pixel_cb_u8>(w / 2, h / 2, unset);
            auto cr = plane<pixel_cr_u8>(w / 2, h / 2, unset);
            // With false the values are carried over unchanged; FullRangeVariant passes true.
            convert_image_ycbcr__to__y_cb_cr_420_ex(src, y, cb, cr, false);
            for (int r = 0; r < h; ++r)
                for (int x = 0; x < w; ++x)
                    EXPECT_EQ(y(x, r).y, x < w / 2 * 2 && r < h / 2 * 2 ? luma_of(src, x, r) : unset);
            for (int r = 0; r < h / 2; ++r)
                for (int k = 0; k < w / 2; ++k) {
                    EXPECT_EQ(cb(k, r).cb, src.ptr(2 * r)[k].cb);
                    EXPECT_EQ(cr(k, r).cr, src.ptr(2 * r)[k].cr);
                }

            // Without a whole pair in both directions nothing was converted, so there is nothing
            // to pack back.
            if (h < 2 || w < 2) continue;
            image_422 back;
            // The height is cut to an even number, as the planes hold no converted pixels for a
            // last odd line.
            ASSERT_TRUE(back.resize(w, h / 2 * 2));
            convert_image_y_cb_cr_420__to__ycbcr_422(y, cb, cr, back);
            for (int r = 0; r < h / 2 * 2; ++r)
                for (int k = 0; k < w / 2; ++k) {
                    const pixel_ycbcr_u8 p = back.ptr(r)[k], upper = src.ptr(r / 2 * 2)[k];
                    EXPECT_EQ(p.y0, luma_of(src, 2 * k, r));
                    EXPECT_EQ(p.y1, luma_of(src, 2 * k + 1, r));
                    EXPECT_EQ(p.cb, upper.cb);
                    EXPECT_EQ(p.cr, upper.cr);
                }
        }
}

TEST(ConvertImage, FullRangeVariant)
{
    // Traced: 16 gives 18 - 18 = 0, 128 gives 146 - 18 = 128, and 240 gives 274 - 18 = 256,
    // clamped to 255.
    const auto chroma = [](int c) { return std::clamp(((c * 293) >> 8) - 18, 0, 255); };
    const auto luma_single = [](int v) { return std::clamp(((v * 299) >> 8) - 19, 0, 255); };
    // Luma is the high byte of a 16-bit value and the chroma byte next to it the low byte, so
    // chroma can push the result up by one. Luma 100 with chroma 128 gives 25728 * 299 >> 16 =
    // 117, less 19 is 98; luma_single gives 116 - 19 = 97.
    const auto luma_block = [](int v, int c) { return std::clamp(int(((256u * v + c) * 299u) >> 16) - 19, 0, 255); };
    for (int w : {6, 64, 70, 130}) {
        image_422 src = picture(w, 2);
        // The first pair holds the ends of the narrow range and the second the mid values, for the
        // fixed expectations at the end of the loop.
        src.ptr(0)[0] = {16, 16, 240, 235};
        src.ptr(0)[1] = {128, 100, 128, 100};
        auto y = plane<pixel_y_u8>(w, 2, unset);
        auto cb = plane<pixel_cb_u8>(w / 2, 1, unset);
        auto cr = plane<pixel_cr_u8>(w / 2, 1, unset);
        convert_image_ycbcr__to__y_cb_cr_420_ex(src, y, cb, cr, true);
        // Columns past the last whole 64 use the single formula: width 70 has 64 block columns and
        // 6 single ones, width 6 only single ones.
        const int blocked = w / 64 * 64;
        for (int r = 0; r < 2; ++r)
            for (int x = 0; x < w; ++x) {
                const pixel_ycbcr_u8 p = src.ptr(r)[x / 2];
                // Even columns are paired with cb and odd ones with cr, the chroma byte that comes
                // just before the luma in the packed layout.
                const int v = luma_of(src, x, r), c = x & 1 ? p.cr : p.cb;
                EXPECT_EQ(y(x, r).y, x < blocked ? luma_block(v, c) : luma_single(v)) << w << " " << x;
            }
        for (int k = 0; k < w / 2; ++k) {
            EXPECT_EQ(cb(k, 0).cb, chroma(src.ptr(0)[k].cb));
            EXPECT_EQ(cr(k, 0).cr, chroma(src.ptr(0)[k].cr));
        }
        // Fixed numbers besides the formulas, so a mistake made both in the conversion and in the
        // lambdas above cannot go unnoticed.
        EXPECT_EQ(y(0, 0).y, 0);
        EXPECT_EQ(y(1, 0).y, 255);
        EXPECT_EQ(cb(0, 0).cb, 0);
        EXPECT_EQ(cr(0, 0).cr, 255);
        EXPECT_EQ(cb(1, 0).cb, 128);
        // Column 2 has luma 100 and chroma 128, where the two formulas differ, so this shows which
        // of them ran.
        EXPECT_EQ(y(2, 0).y, w >= 64 ? 98 : 97);
    }
}

TEST(ConvertImage, AlphaVariants)
{
    for (int w : {1, 5, 18})
        for (int h : {1, 3, 4}) {
            const image_422 src = picture(w, h);
            auto alpha = plane<pixel_a_u8>(w, h, 0);
            for (int r = 0; r < h; ++r)
                for (int x = 0; x < w; ++x) alpha(x, r).a = std::uint8_t(x * 9 + r);
            // Luma and alpha share one target at full resolution, while chroma has half the width,
            // and for 4:2:0 half the height as well.
            auto ya = plane<pixel_ya_u8>(w, h, unset);
            auto cbcr = plane<pixel_cbcr_u8>(w / 2, h, unset);
            convert_image_ycbcr_a__to__ya_cbcr_422(src, alpha, ya, cbcr);
            auto ya0 = plane<pixel_ya_u8>(w, h, unset);
            auto c0 = plane<pixel_cbcr_u8>(w / 2, h / 2, unset);
            convert_image_ycbcr_a__to__ya_cbcr_420(src, alpha, ya0, c0);
            for (int r = 0; r < h; ++r)
                for (int x = 0; x < w; ++x) {
                    const bool whole = x < w / 2 * 2;
                    EXPECT_EQ(ya(x, r).y, whole ? luma_of(src, x, r) : unset);
                    // Alpha is expected from the pixel's own position, unlike chroma, which is
                    // shared. It follows the same whole-pair rule, so an odd last column keeps
                    // both fill bytes.
                    EXPECT_EQ(ya(x, r).a, whole ? alpha(x, r).a : unset);
                    const bool in_420 = whole && r < h / 2 * 2;
                    EXPECT_EQ(ya0(x, r).y, in_420 ? luma_of(src, x, r) : unset);
                    EXPECT_EQ(ya0(x, r).a, in_420 ? alpha(x, r).a : unset);
                }
            for (int k = 0; k < w / 2; ++k) {
                for (int r = 0; r < h; ++r) EXPECT_EQ(cbcr(k, r).cb, src.ptr(r)[k].cb);
                for (int r = 0; r < h / 2; ++r) EXPECT_EQ(c0(k, r).cr, src.ptr(2 * r)[k].cr);
            }
        }
}

TEST(ConvertImage, TakeAlphaChannel)
{
    auto alpha = plane<pixel_a_u8>(3, 2, 0);
    for (int r = 0; r < 2; ++r)
        for (int x = 0; x < 3; ++x) alpha(x, r).a = std::uint8_t(10 * r + x);

    bitmap<pixel_bgra_u8> empty;
    // An empty target takes the size of the alpha plane.
    take_alpha_channel_from(empty, alpha);
    ASSERT_EQ(empty.xres(), 3);
    ASSERT_EQ(empty.yres(), 2);
    EXPECT_EQ(empty(2, 1).a, 12);

    bitmap<pixel_bgra_u8> larger(5, 4, 0, 0);
    larger = pixel_bgra_u8{1, 2, 3, 4};
    // A target with pixels keeps its own size, and only the 3 x 2 corner covered by the plane gets
    // new alpha.
    take_alpha_channel_from(larger, alpha);
    for (int r = 0; r < 4; ++r)
        for (int x = 0; x < 5; ++x) {
            const pixel_bgra_u8 p = larger(x, r);
            // The colour bytes 1, 2 and 3 add up to 6 everywhere, inside the corner too, so only
            // alpha may be written.
            EXPECT_EQ(p.b + p.g + p.r, 6);
            EXPECT_EQ(p.a, x < 3 && r < 2 ? 10 * r + x : 4);
        }
}

}  // namespace
}  // namespace Kelvo::Bitmaps
