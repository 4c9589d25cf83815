// P216 to UYVY and to P016, and UYVY to P216: every routine against a
// reference written from the byte layouts, over the harness's widths,
// heights, strides, offsets and instruction sets, plus the worked values.
#include "codec/fxlib/p216/p216_to_p016.h"
#include "codec/fxlib/p216/p216_to_uyvy.h"
#include "codec/fxlib/p216/uyvy_to_p216.h"
#include "codec/fxlib/tests/kernel_harness.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace fxlib_test;

namespace {

// 16-bit samples: 2 bytes per pixel, strides kept even.
plane_shape words(int per_pixel)
{
    return custom([=](int w) { return 2 * per_pixel * w; }, [](int h) { return h; }, 2);
}
plane_shape half_height_words()
{
    return custom([](int w) { return 2 * w; }, [](int h) { return h / 2; }, 2);
}

// Destination byte 2i: high byte of chroma word i; byte 2i + 1: high byte of luma word i.
void p216_to_uyvy_reference(const planes& s, const planes& d, int w, int h)
{
    for (int r = 0; r < h; ++r)
        for (int i = 0; i < w; ++i) {
            d[0].row(r)[2 * i] = s[1].row(r)[2 * i + 1];
            d[0].row(r)[2 * i + 1] = s[0].row(r)[2 * i + 1];
        }
}

void p216_to_p016_reference(const planes& s, const planes& d, int w, int h)
{
    if (w <= 0) return;
    for (int r = 0; r < h; ++r) std::memcpy(d[0].row(r), s[0].row(r), size_t(2 * w));
    for (int k = 0; k < h / 2; ++k) std::memcpy(d[1].row(k), s[1].row(2 * k), size_t(2 * w));
}

// Pairs of one run: luma words Y0, Y1 and chroma words Cb, Cr, each byte x 256.
void uyvy_to_p216_run(const uint8_t* s, uint8_t* y, uint8_t* c, int64_t n)
{
    for (int64_t k = 0; k < n / 2; ++k) {
        const uint8_t* p = s + 4 * k;
        const uint8_t luma[4] = {0, p[1], 0, p[3]}, chroma[4] = {0, p[0], 0, p[2]};
        std::memcpy(y + 4 * k, luma, 4);
        std::memcpy(c + 4 * k, chroma, 4);
    }
}

// One run for a single row or when all three strides are 2 x width (its odd
// last pixel alone is left), otherwise row by row.
void uyvy_to_p216_reference(const planes& s, const planes& d, int w, int h)
{
    if (w <= 0 || h <= 0) return;
    const bool tight = s[0].stride == 2 * w && d[0].stride == 2 * w && d[1].stride == 2 * w;
    if (h == 1 || tight) {
        uyvy_to_p216_run(s[0].data, d[0].data, d[1].data, int64_t(w) * h);
        return;
    }
    for (int r = 0; r < h; ++r) uyvy_to_p216_run(s[0].row(r), d[0].row(r), d[1].row(r), w);
}

}  // namespace

TEST(p216, every_routine_matches_the_reference)
{
    {
        kernel_case c;
        c.name = "p216_to_uyvy";
        c.sources = {words(1), words(1)};
        c.destinations = {full_plane(2)};
        c.run = [](const planes& s, const planes& d, int w, int h) {
            fxlib::p216_to_uyvy(s[0].data, s[0].stride, s[1].data, s[1].stride, d[0].data, d[0].stride, w, h);
        };
        c.reference = p216_to_uyvy_reference;
        run_kernel_case(c);
    }
    {
        kernel_case c;
        c.name = "p216_to_p016";
        c.sources = {words(1), words(1)};
        c.destinations = {words(1), half_height_words()};
        c.run = [](const planes& s, const planes& d, int w, int h) {
            fxlib::p216_to_p016(s[0].data, s[0].stride, s[1].data, s[1].stride, d[0].data, d[0].stride, d[1].data,
                                d[1].stride, w, h);
        };
        c.reference = p216_to_p016_reference;
        run_kernel_case(c);
    }
    {
        kernel_case c;
        c.name = "uyvy_to_p216";
        c.sources = {full_plane(2)};
        c.destinations = {words(1), words(1)};
        c.run = [](const planes& s, const planes& d, int w, int h) {
            fxlib::uyvy_to_p216(s[0].data, s[0].stride, d[0].data, d[0].stride, d[1].data, d[1].stride, w, h);
        };
        c.reference = uyvy_to_p216_reference;
        run_kernel_case(c);
    }
}

// Full-scale 10-bit 0xFFC0 becomes 0xFF and 0x00FF becomes 0; a width of 1
// gives the Cb byte and the luma byte of pixel 0.
TEST(p216, to_uyvy_keeps_the_high_bytes)
{
    const uint16_t luma[3] = {0xFFC0, 0x00FF, 0x8012};
    const uint16_t chroma[3] = {0x00FF, 0xFFC0, 0x4000};
    uint8_t out[8];
    std::memset(out, 0x5A, sizeof out);
    fxlib::p216_to_uyvy(reinterpret_cast<const uint8_t*>(luma), 6, reinterpret_cast<const uint8_t*>(chroma), 6, out,
                        6, 3, 1);
    const uint8_t want[8] = {0x00, 0xFF, 0xFF, 0x00, 0x40, 0x80, 0x5A, 0x5A};
    EXPECT_EQ(0, std::memcmp(want, out, 8));

    std::memset(out, 0x5A, sizeof out);
    fxlib::p216_to_uyvy(reinterpret_cast<const uint8_t*>(luma), 2, reinterpret_cast<const uint8_t*>(chroma), 2, out,
                        2, 1, 1);
    EXPECT_EQ(0x00, out[0]);
    EXPECT_EQ(0xFF, out[1]);
    EXPECT_EQ(0x5A, out[2]);
}

// A 1920 x 1080 picture as the decoders pass it: one run gives the bytes of
// the same picture converted row by row.
TEST(p216, to_uyvy_one_run_equals_rows)
{
    constexpr int w = 1920, h = 1080;
    std::vector<uint8_t> luma(size_t(2 * w * h)), chroma(size_t(2 * w * h));
    fill_random(luma.data(), luma.size(), 1);
    fill_random(chroma.data(), chroma.size(), 2);
    std::vector<uint8_t> whole(size_t(2 * w * h)), rows(size_t(2 * w * h));
    fxlib::p216_to_uyvy(luma.data(), 2 * w, chroma.data(), 2 * w, whole.data(), 2 * w, w, h);
    for (int r = 0; r < h; ++r)
        fxlib::p216_to_uyvy(&luma[size_t(2 * w * r)], 0, &chroma[size_t(2 * w * r)], 0, &rows[size_t(2 * w * r)], 0,
                            w, 1);
    EXPECT_EQ(whole, rows);
}

// Source chroma rows 0 and 2 of a 4-row picture go to destination rows 0 and 1.
TEST(p216, to_p016_keeps_the_even_chroma_rows)
{
    constexpr int w = 3, h = 4;
    uint16_t luma[w * h], chroma[w * h], out_luma[w * h], out_chroma[w * (h / 2) + 1];
    for (int i = 0; i < w * h; ++i) {
        luma[i] = uint16_t(0x1000 + i);
        chroma[i] = uint16_t(0x2000 + (i / w) * 0x100 + i % w);
    }
    std::memset(out_chroma, 0x5A, sizeof out_chroma);
    fxlib::p216_to_p016(reinterpret_cast<uint8_t*>(luma), 2 * w, reinterpret_cast<uint8_t*>(chroma), 2 * w,
                        reinterpret_cast<uint8_t*>(out_luma), 2 * w, reinterpret_cast<uint8_t*>(out_chroma), 2 * w, w,
                        h);
    EXPECT_EQ(0, std::memcmp(luma, out_luma, sizeof luma));
    for (int x = 0; x < w; ++x) {
        EXPECT_EQ(0x2000 + x, out_chroma[x]);
        EXPECT_EQ(0x2200 + x, out_chroma[w + x]);
    }
    EXPECT_EQ(0x5A5A, out_chroma[2 * w]);
}

// Bytes 0x80, 0x10, 0x80, 0xEB give luma 0x1000, 0xEB00 and chroma 0x8000,
// 0x8000; the 33rd pixel of a 33-pixel row is left unwritten.
TEST(p216, from_uyvy_widens_pairs_and_leaves_an_odd_last_pixel)
{
    constexpr int w = 33;
    uint8_t uyvy[2 * w];
    for (int k = 0; k < w / 2; ++k) {
        uyvy[4 * k] = 0x80;
        uyvy[4 * k + 1] = 0x10;
        uyvy[4 * k + 2] = 0x80;
        uyvy[4 * k + 3] = 0xEB;
    }
    uyvy[2 * w - 2] = 0x11;
    uyvy[2 * w - 1] = 0x22;
    uint16_t luma[w], chroma[w];
    std::memset(luma, 0x5A, sizeof luma);
    std::memset(chroma, 0x5A, sizeof chroma);
    fxlib::uyvy_to_p216(uyvy, 2 * w, reinterpret_cast<uint8_t*>(luma), 2 * w, reinterpret_cast<uint8_t*>(chroma),
                        2 * w, w, 1);
    for (int x = 0; x < w - 1; ++x) {
        EXPECT_EQ(x % 2 == 0 ? 0x1000 : 0xEB00, luma[x]) << x;
        EXPECT_EQ(0x8000, chroma[x]) << x;
    }
    EXPECT_EQ(0x5A5A, luma[w - 1]);
    EXPECT_EQ(0x5A5A, chroma[w - 1]);
}
