// Alpha carried as UYVY luma, both ways, against a reference written from
// the range formulas.
#include "codec/fxlib/alpha/uyvy_luma_plane.h"

#include "codec/fxlib/tests/kernel_harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <utility>
#include <vector>

using namespace fxlib_test;

namespace {

int clamp255(int v) { return v < 0 ? 0 : v > 255 ? 255 : v; }
// The clamp is needed at both ends: 16 gives -301 >> 8 = -2, held at 0, and 235 gives 65618 >> 8 =
// 256, which would wrap to 0 in a byte. In between, 126 gives 32809 >> 8 = 128.
uint8_t stretch(uint8_t y) { return uint8_t(clamp255(((y - 17) * 301) >> 8)); }
// Needs no clamp: the largest input, 255, gives 56100 >> 8 = 219, and 219 + 16 = 235.
uint8_t squeeze(uint8_t v) { return uint8_t(((v * 220) >> 8) + 16); }

// Pairs the kernel with a per-pixel reference for one setting of the flag. The lambdas capture the
// flag by value because they run after this function has returned.
kernel_case to_plane_case(bool flag)
{
    kernel_case c;
    c.name = flag ? "uyvy_to_plane_u8 stretched" : "uyvy_to_plane_u8";
    c.sources = {full_plane(2)};
    c.destinations = {full_plane(1)};
    c.run = [flag](const planes& s, const planes& d, int w, int h) {
        fxlib::uyvy_to_plane_u8(s[0].data, s[0].stride, d[0].data, d[0].stride, w, h, flag);
    };
    c.reference = [flag](const planes& s, const planes& d, int w, int h) {
        for (int r = 0; r < h; ++r)
            for (int i = 0; i < w; ++i) {
                // Pixel i takes two bytes, chroma then luma, so its luma is at 2i + 1 whether the
                // chroma byte is Cb or Cr.
                const uint8_t y = s[0].row(r)[2 * i + 1];
                d[0].row(r)[i] = flag ? stretch(y) : y;
            }
    };
    return c;
}

kernel_case to_uyvy_case(bool flag)
{
    kernel_case c;
    c.name = flag ? "plane_u8_to_uyvy squeezed" : "plane_u8_to_uyvy";
    c.sources = {full_plane(1)};
    c.destinations = {full_plane(2)};
    c.run = [flag](const planes& s, const planes& d, int w, int h) {
        fxlib::plane_u8_to_uyvy(s[0].data, s[0].stride, d[0].data, d[0].stride, w, h, flag);
    };
    c.reference = [flag](const planes& s, const planes& d, int w, int h) {
        for (int r = 0; r < h; ++r)
            for (int i = 0; i < w; ++i) {
                const uint8_t v = s[0].row(r)[i];
                // The chroma byte is 128 with or without the squeeze; the flag changes the luma
                // only.
                d[0].row(r)[2 * i] = 128;
                d[0].row(r)[2 * i + 1] = flag ? squeeze(v) : v;
            }
    };
    return c;
}

// A one-row UYVY picture whose luma runs through values, once at the start
// (the vector group) and once after pixel 32 (the tail); chroma is 77.
std::vector<uint8_t> uyvy_with_luma(const std::vector<uint8_t>& values)
{
    // Holds for fewer than 32 values: with more, the first copy would run into the second, and the
    // second would no longer lie wholly in the tail. The filler 77 gives 77 copied or 70
    // stretched, neither of which the table below expects, so a chroma byte taken for luma shows
    // up.
    std::vector<uint8_t> p(2 * (32 + values.size()), 77);
    for (size_t i = 0; i < values.size(); ++i) {
        p[2 * i + 1] = values[i];
        p[2 * (32 + i) + 1] = values[i];
    }
    return p;
}

}  // namespace

TEST(uyvy_to_plane_u8, matches_the_reference_everywhere)
{
    run_kernel_case(to_plane_case(false));
    run_kernel_case(to_plane_case(true));
}

// The alpha decoder's name for the same conversion, with its range flag.
TEST(uyvy_to_plane_u8, luma_plane_name_converts_the_same)
{
    for (bool flag : {false, true}) {
        kernel_case c = to_plane_case(flag);
        // Only the name and the call are replaced; the shapes and the reference stay those of
        // uyvy_to_plane_u8, which is what ties the two names to one result.
        c.name = flag ? "uyvy_to_luma_plane stretched" : "uyvy_to_luma_plane";
        c.run = [flag](const planes& s, const planes& d, int w, int h) {
            fxlib::uyvy_to_luma_plane(s[0].data, s[0].stride, d[0].data, d[0].stride, w, h, flag);
        };
        run_kernel_case(c);
    }
}

TEST(plane_u8_to_uyvy, matches_the_reference_everywhere)
{
    run_kernel_case(to_uyvy_case(false));
    run_kernel_case(to_uyvy_case(true));
}

TEST(uyvy_to_plane_u8, stretches_video_range_to_full_range)
{
    // The entries sit on both sides of each clamp: 17 is the last input to give 0 and 18 the first
    // to give 1, while 233 gives 216 x 301 >> 8 = 253 and 234 is the first to give 255.
    struct {
        uint8_t in, out;
    } const table[] = {{0, 0}, {16, 0}, {17, 0}, {18, 1}, {126, 128}, {233, 253}, {234, 255}, {235, 255}, {255, 255}};
    std::vector<uint8_t> luma;
    for (auto t : table) luma.push_back(t.in);
    const std::vector<uint8_t> src = uyvy_with_luma(luma);
    // Two bytes per pixel: nine table values after 32 pixels make a width of 41, one group and a
    // tail of 9.
    const int w = int(src.size() / 2);
    std::vector<uint8_t> stretched(static_cast<size_t>(w)), copied(static_cast<size_t>(w));
    fxlib::uyvy_to_plane_u8(src.data(), 2 * w, stretched.data(), w, w, 1, true);
    fxlib::uyvy_to_plane_u8(src.data(), 2 * w, copied.data(), w, w, 1, false);
    for (size_t i = 0; i < std::size(table); ++i) {
        EXPECT_EQ(stretched[i], table[i].out) << "luma " << int(table[i].in);
        EXPECT_EQ(stretched[32 + i], table[i].out) << "luma " << int(table[i].in) << " in the tail";
        EXPECT_EQ(copied[i], table[i].in);
        EXPECT_EQ(copied[32 + i], table[i].in);
    }
}

TEST(plane_u8_to_uyvy, squeezes_full_range_to_video_range_with_neutral_chroma)
{
    // Truncation makes neighbours share a code: 1 gives 220 >> 8 = 0 and stays at 16, while 2
    // gives 440 >> 8 = 1 and so 17.
    struct {
        uint8_t in, out;
    } const table[] = {{0, 16}, {1, 16}, {2, 17}, {128, 126}, {254, 234}, {255, 235}};
    std::vector<uint8_t> plane(32 + std::size(table), 9);
    // Each value is placed at i for the vector group and at 32 + i for the tail, so both paths
    // must give the same output.
    for (size_t i = 0; i < std::size(table); ++i) plane[i] = plane[32 + i] = table[i].in;
    const int w = int(plane.size());
    std::vector<uint8_t> uyvy(size_t(2 * w));
    fxlib::plane_u8_to_uyvy(plane.data(), w, uyvy.data(), 2 * w, w, 1, true);
    for (size_t i = 0; i < std::size(table); ++i) {
        EXPECT_EQ(uyvy[2 * i + 1], table[i].out) << "value " << int(table[i].in);
        EXPECT_EQ(uyvy[2 * (32 + i) + 1], table[i].out) << "value " << int(table[i].in) << " in the tail";
    }
    // Covers the filler pixels between the two copies as well, so the chroma of the whole row is
    // checked.
    for (int i = 0; i < w; ++i) EXPECT_EQ(uyvy[size_t(2 * i)], 128);
}

TEST(plane_u8_to_uyvy, odd_width_writes_every_pixel_and_nothing_past_the_row)
{
    // Three pixels take 6 of the 8 bytes in a destination row; the last two are padding that must
    // keep 0xEE. The fourth source byte of each row is padding too and must not appear in the
    // output.
    const uint8_t plane[2][4] = {{1, 2, 3, 0}, {4, 5, 6, 0}};
    uint8_t uyvy[2][8];
    std::memset(uyvy, 0xEE, sizeof uyvy);
    fxlib::plane_u8_to_uyvy(&plane[0][0], 4, &uyvy[0][0], 8, 3, 2, false);
    const uint8_t expected[2][8] = {{128, 1, 128, 2, 128, 3, 0xEE, 0xEE}, {128, 4, 128, 5, 128, 6, 0xEE, 0xEE}};
    EXPECT_EQ(std::memcmp(uyvy, expected, sizeof uyvy), 0);
}

TEST(uyvy_to_plane_u8, in_place_packs_the_luma_at_the_start_of_the_buffer)
{
    for (bool flag : {false, true}) {
        const int w = 50, h = 3;  // groups of 32 and a tail in each row
        std::vector<uint8_t> picture(size_t(2 * w * h));
        fill_random(picture.data(), picture.size(), 11);
        std::vector<uint8_t> separate(size_t(w * h));
        // Converted into a buffer of its own first, to give the result that the overlapping call
        // has to match.
        fxlib::uyvy_to_plane_u8(picture.data(), 2 * w, separate.data(), w, w, h, flag);
        std::vector<uint8_t> in_place = picture;
        // Strides of 100 and 50 for a width of 50 leave no gaps between rows, so the kernel may
        // take the picture as one run. The output fills the first 150 of the 300 bytes.
        fxlib::uyvy_to_plane_u8(in_place.data(), 2 * w, in_place.data(), w, w, h, flag);
        EXPECT_EQ(std::vector<uint8_t>(in_place.begin(), in_place.begin() + w * h), separate) << "flag " << flag;
        // The second half of the buffer is still the source.
        EXPECT_TRUE(std::equal(in_place.begin() + w * h, in_place.end(), picture.begin() + w * h));
    }
}

TEST(uyvy_luma_plane, nothing_is_written_for_an_empty_or_negative_size)
{
    uint8_t src[64], dst[64];
    // Source bytes of 1 come out as 0 from the stretch and as 16 beside 128 from the squeeze, so a
    // write by either kernel would differ from 0xEE.
    std::memset(src, 1, sizeof src);
    for (auto [w, h] : {std::pair{0, 2}, {4, 0}, {4, -1}, {-4, 1}}) {
        std::memset(dst, 0xEE, sizeof dst);
        fxlib::uyvy_to_plane_u8(src, 8, dst, 4, w, h, true);
        fxlib::plane_u8_to_uyvy(src, 4, dst, 8, w, h, true);
        for (uint8_t b : dst) ASSERT_EQ(b, 0xEE) << w << " x " << h;
    }
}
