// The hot-spot test on pictures: the cached key and radius, the radius edge,
// whole-pair clipping of 4:2:2, the crop window, and the five layouts giving
// the same answers on the same picture.
#include <gtest/gtest.h>

#include <cstdint>

#include "vision/hot_spots.h"

namespace {

using namespace Kelvo::Bitmaps;
using Zurudezave::Optic::hot_spots;
using Zurudezave::Optic::hot_spots_info;

struct open_spots : hot_spots {
    void run_setup() { setup(); }
    using hot_spots::m_min_count;
    using hot_spots::m_radius_sq;
    using hot_spots::m_ref_cbcr;
};

bitmap<pixel_ycbcra_u8> ycbcra(int w, int h, int cb, int cr)
{
    bitmap<pixel_ycbcra_u8> b;
    b.resize(w, h, 16);
    b = pixel_ycbcra_u8{100, std::uint8_t(cb), std::uint8_t(cr), 255};
    return b;
}

// Places spot i so that its centre lands on pixel position (cx, cy) of a
// w x h picture tested with aspect 0.
void place(hot_spots& s, int i, float cx, float cy, int w, int h, float size = 0.0f)
{
    s.spots(i).enabled() = true;
    s.spots(i).size() = size;
    s.spots(i).posn() = {(cx - w / 2.0f) / (h / 2.0f), (cy - h / 2.0f) / (h / 2.0f)};
}

TEST(hot_spots, setup_and_the_radius_edge)
{
    open_spots s;
    s.run_setup();
    EXPECT_EQ(s.m_ref_cbcr[0], 163);
    EXPECT_EQ(s.m_ref_cbcr[1], 108);
    EXPECT_EQ(s.m_ref_cbcr[7], 108);
    EXPECT_EQ(s.m_radius_sq[3], 6048);
    EXPECT_EQ(s.m_min_count, 64);

    s.enabled() = true;
    place(s, 0, 32, 24, 64, 48, 0.2f);
    hot_spots_info info;
    s(info, ycbcra(64, 48, 163 + 77, 108), 0.0f);
    EXPECT_EQ(info.detected(0), 2);
    s(info, ycbcra(64, 48, 163 + 78, 108), 0.0f);
    EXPECT_EQ(info.detected(0), 1);
    for (int i = 1; i < 8; ++i) EXPECT_EQ(info.detected(i), 0);

    s.enabled() = false;
    s(info, ycbcra(64, 48, 0, 0), 0.0f);
    EXPECT_EQ(info.detected(0), 0);
}

TEST(hot_spots, pair_clipping_crop_and_thresholds)
{
    const int w = 64, h = 48;
    hot_spots s;
    s.enabled() = true;
    s.threshold() = 1000;  // more than any rectangle: every sample must differ
    bitmap_422<pixel_ycbcr_u8> packed;
    ASSERT_TRUE(packed.resize(w, h));
    for (int y = 0; y < h; ++y)
        for (int p = 0; p < w / 2; ++p) packed.ptr(y)[p] = {0, 16, 255, 16};
    const auto full = ycbcra(w, h, 0, 255);
    place(s, 0, 65.5f, 24, w, h);  // clipped to the last column alone
    place(s, 1, 63.5f, 24, w, h);  // columns 61 and 62 once the crop cuts at 63
    place(s, 2, 30.0f, 24, w, h);  // a 5 x 5 square, all differing
    place(s, 3, 10.0f, 24, w, h);  // outside the crop window
    s.cropping().right() = 1.0f / 64.0f;
    s.cropping().left() = 0.25f;
    hot_spots_info a, b;
    s(a, packed, 0.0f);
    s(b, full, 0.0f);
    EXPECT_EQ(a.detected(0), 2);
    EXPECT_EQ(a.detected(1), 2);
    EXPECT_EQ(b.detected(1), 1);
    EXPECT_EQ(a.detected(2), 1);
    EXPECT_EQ(b.detected(2), 1);
    EXPECT_EQ(a.detected(3), 2);
    EXPECT_EQ(b.detected(3), 2);

    // One key-coloured sample inside the square is enough to miss the count.
    auto one_key = full;
    one_key(30, 24) = {100, 163, 108, 255};
    s(b, one_key, 0.0f);
    EXPECT_EQ(b.detected(2), 2);
    s.threshold() = 24;
    s(b, one_key, 0.0f);
    EXPECT_EQ(b.detected(2), 1);
    s.threshold() = 0;
    s(b, ycbcra(w, h, 163, 108), 0.0f);
    EXPECT_EQ(b.detected(2), 1);
}

TEST(hot_spots, five_layouts_agree)
{
    const int w = 256, h = 192;
    // Left half far from the key, right half on it; chroma constant over
    // each 2 x 2 block so that every layout holds the same samples.
    bitmap<pixel_bgra_u8> bgra(w, h, 16);
    auto yuva = ycbcra(w, h, 163, 108);
    bitmap_422<pixel_ycbcr_u8> packed;
    ASSERT_TRUE(packed.resize(w, h));
    bitmap<pixel_y_u8> luma(w, h, 16);
    luma = pixel_y_u8{100};
    bitmap<pixel_cbcr_u8> cbcr;
    cbcr.resize(w / 2, h / 2, 16);
    bitmap<pixel_cb_u8> cb;
    bitmap<pixel_cr_u8> cr;
    cb.resize(w / 2, h / 2, 16);
    cr.resize(w / 2, h / 2, 16);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const bool off = x < w / 2;
            const std::uint8_t c_b = off ? 90 : 163, c_r = off ? 200 : 108;
            bgra(x, y) = off ? pixel_bgra_u8{20, 30, 240, 255} : pixel_bgra_u8{160, 90, 50, 255};
            yuva(x, y) = {100, c_b, c_r, 255};
            if (x % 2 == 0) packed.ptr(y)[x / 2] = {c_b, 100, c_r, 100};
            if (x % 2 == 0 && y % 2 == 0) {
                cbcr(x / 2, y / 2) = {c_b, c_r};
                cb(x / 2, y / 2).cb = c_b;
                cr(x / 2, y / 2).cr = c_r;
            }
        }
    hot_spots s;
    s.enabled() = true;
    s.threshold() = 1;
    for (int i = 0; i < 8; ++i) {
        s.spots(i).enabled() = true;
        s.spots(i).size() = 0.15f;  // some 29 pixels across: whole steps of eight samples and a tail
    }
    // Any differing sample, then every sample differing.
    for (const int threshold : {1, 1000000}) {
        s.threshold() = threshold;
        const hot_spots_info results[5] = {s(bgra, 0.0f), s(yuva, 0.0f), s(packed, 0.0f), s(luma, cbcr, 0.0f),
                                           s(luma, cb, cr, 0.0f)};
        for (int i = 0; i < 8; ++i) {
            const int expected = s.spots(i).posn().x < 0 ? 1 : 2;
            for (int l = 0; l < 5; ++l)
                EXPECT_EQ(results[l].detected(i), expected) << "spot " << i << " layout " << l << " " << threshold;
        }
    }
    // One key-coloured 2 x 2 block inside spot 6's square: no longer every
    // sample differs, in any layout.
    const glm::vec2 p6 = s.spots(6).posn();
    const int bx = (static_cast<int>(w / 2.0f + p6.x * (h / 2.0f)) + 4) & ~1;
    const int by = static_cast<int>(h / 2.0f + p6.y * (h / 2.0f)) & ~1;
    for (int y = by; y < by + 2; ++y)
        for (int x = bx; x < bx + 2; ++x) {
            bgra(x, y) = {160, 90, 50, 255};
            yuva(x, y) = {100, 163, 108, 255};
            if (x % 2 == 0) packed.ptr(y)[x / 2] = {163, 100, 108, 100};
            if (x % 2 == 0 && y % 2 == 0) {
                cbcr(x / 2, y / 2) = {163, 108};
                cb(x / 2, y / 2).cb = 163;
                cr(x / 2, y / 2).cr = 108;
            }
        }
    const hot_spots_info partial[5] = {s(bgra, 0.0f), s(yuva, 0.0f), s(packed, 0.0f), s(luma, cbcr, 0.0f),
                                       s(luma, cb, cr, 0.0f)};
    for (int l = 0; l < 5; ++l) EXPECT_EQ(partial[l].detected(6), 2) << "layout " << l;
    // The same spots on a 16:9 picture with aspect 16/9 as with aspect 0.
    hot_spots_info a, b;
    bitmap<pixel_bgra_u8> wide(1920, 1080, 16);
    wide = pixel_bgra_u8{160, 90, 50, 255};
    for (int y = 500; y < 600; ++y)
        for (int x = 1000; x < 1300; ++x) wide(x, y) = {0, 0, 255, 255};
    s(a, wide, 0.0f);
    s(b, wide, 16.0f / 9.0f);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(a.detected(i), b.detected(i));
}

}  // namespace
