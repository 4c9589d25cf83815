// UYVA premultiplication: the group and tail roundings, where each applies
// (also across the rows of a picture converted as one run), and the variants.
#include "codec/fxlib/alpha/uyva_premultiply.h"

#include "codec/fxlib/alpha/tests/row_variant_case.h"
#include "codec/fxlib/tests/kernel_harness.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <utility>
#include <vector>

using namespace fxlib_test;

namespace {

// A run of count pixels: 16-pixel groups while 16 remain, then the tail.
void premultiply_reference_run(const uint8_t* x, const uint8_t* alpha, uint8_t* out, int64_t count)
{
    const int64_t grouped = count / 16 * 16;
    for (int64_t b = 0; b < 2 * count; ++b) {
        const int a = alpha[b / 2];
        const bool chroma = b % 2 == 0;
        int v;
        if (b < 2 * grouped) v = (255 - a) / (chroma ? 2 : 16) + x[b] * (a + 1) / 256;
        else {
            const int c = chroma ? 128 : 16;
            const int scaled = (x[b] - c) * (a + 1);
            v = c + (scaled >= 0 ? scaled / 256 : -((-scaled + 255) / 256));  // floor
        }
        out[b] = uint8_t(v);
    }
}

kernel_case premultiply_case()
{
    kernel_case c;
    c.name = "uyva_to_uyvy_premultiplied";
    c.sources = {full_plane(2), full_plane(1)};
    c.destinations = {full_plane(2)};
    c.run = [](const planes& s, const planes& d, int w, int h) {
        fxlib::uyva_to_uyvy_premultiplied(s[0].data, s[0].stride, s[1].data, s[1].stride, d[0].data, d[0].stride, w, h);
    };
    c.reference = [](const planes& s, const planes& d, int w, int h) {
        if (h <= 0 || w <= 0) return;
        const bool one_run = h == 1 || (d[0].stride == 2 * w && s[1].stride == w && s[0].stride == 2 * w);
        if (one_run) {
            premultiply_reference_run(s[0].data, s[1].data, d[0].data, int64_t(w) * h);
            return;
        }
        for (int r = 0; r < h; ++r) premultiply_reference_run(s[0].row(r), s[1].row(r), d[0].row(r), w);
    };
    return c;
}

// One row of w pixels, padded stride, converted by the entry.
std::vector<uint8_t> premultiply_row(const std::vector<uint8_t>& uyvy, const std::vector<uint8_t>& alpha, int rows = 1,
                                     int stride_extra = 16)
{
    const int w = int(alpha.size()) / rows;
    const int stride = 2 * w + stride_extra;
    std::vector<uint8_t> src(size_t(stride * rows)), dst(size_t(stride * rows));
    for (int r = 0; r < rows; ++r) std::memcpy(&src[size_t(r * stride)], &uyvy[size_t(r * 2 * w)], size_t(2 * w));
    fxlib::uyva_to_uyvy_premultiplied(src.data(), stride, alpha.data(), w, dst.data(), stride, w, rows);
    std::vector<uint8_t> out;
    for (int r = 0; r < rows; ++r)
        out.insert(out.end(), dst.begin() + r * stride, dst.begin() + r * stride + 2 * w);
    return out;
}

}  // namespace

TEST(uyva_to_uyvy_premultiplied, matches_the_reference_everywhere)
{
    run_kernel_case(premultiply_case());
}

TEST(uyva_to_uyvy_premultiplied, row_kernels_match_the_reference)
{
    using row_fn = void (*)(const uint8_t*, const uint8_t*, uint8_t*, int32_t);
    const std::array<row_fn, 4> rows{fxlib::uyva_to_uyvy_premultiplied_aa, fxlib::uyva_to_uyvy_premultiplied_au,
                                     fxlib::uyva_to_uyvy_premultiplied_ua, fxlib::uyva_to_uyvy_premultiplied_uu};
    for (int v = 0; v < 4; ++v)
        run_kernel_case(row_variant_case(premultiply_case(), v, [rows](int chosen, const planes& s, const planes& d, int n) {
            rows[size_t(chosen)](s[0].data, s[1].data, d[0].data, n);
        }));
}

TEST(uyva_to_uyvy_premultiplied, opaque_alpha_leaves_the_picture_as_it_was)
{
    const int w = 50;
    std::vector<uint8_t> uyvy(size_t(2 * w * 2));
    fill_random(uyvy.data(), uyvy.size(), 5);
    EXPECT_EQ(premultiply_row(uyvy, std::vector<uint8_t>(size_t(2 * w), 255), 2), uyvy);
}

TEST(uyva_to_uyvy_premultiplied, transparent_pixels_round_one_way_in_groups_and_another_in_the_tail)
{
    // Width 18: 16 pixels in a group, one pair in the tail. The tail pair's
    // first pixel has inputs at or above the neutral values, its second below.
    std::vector<uint8_t> uyvy;
    for (int p = 0; p < 8; ++p) uyvy.insert(uyvy.end(), {200, 100, 50, 5});
    uyvy.insert(uyvy.end(), {128, 16, 127, 15});
    const std::vector<uint8_t> out = premultiply_row(uyvy, std::vector<uint8_t>(18, 0));
    for (int p = 0; p < 16; ++p) {
        EXPECT_EQ(out[size_t(2 * p)], 127) << "chroma of pixel " << p;
        EXPECT_EQ(out[size_t(2 * p + 1)], 15) << "luma of pixel " << p;
    }
    EXPECT_EQ(out[32], 128);
    EXPECT_EQ(out[33], 16);
    EXPECT_EQ(out[34], 127);
    EXPECT_EQ(out[35], 15);
}

TEST(uyva_to_uyvy_premultiplied, half_alpha_on_white_gives_125_in_a_group_and_126_in_the_tail)
{
    std::vector<uint8_t> uyvy;
    for (int p = 0; p < 9; ++p) uyvy.insert(uyvy.end(), {128, 235, 128, 235});
    const std::vector<uint8_t> out = premultiply_row(uyvy, std::vector<uint8_t>(18, 128));
    EXPECT_EQ(out[1], 125);
    EXPECT_EQ(out[31], 125);
    EXPECT_EQ(out[33], 126);
    EXPECT_EQ(out[35], 126);
}

TEST(uyva_to_uyvy_premultiplied, back_to_back_rows_move_the_group_boundaries)
{
    // Two rows of 18 transparent pixels with luma 200: row by row, pixels 16
    // and 17 of each row are tail pixels (luma 16); as one run of 36 the first
    // row's pixels 16 and 17 fall into the second group (luma 15).
    std::vector<uint8_t> uyvy;
    for (int p = 0; p < 18; ++p) uyvy.insert(uyvy.end(), {200, 200, 200, 200});
    const std::vector<uint8_t> alpha(36, 0);
    const std::vector<uint8_t> by_rows = premultiply_row(uyvy, alpha, 2, 16);
    const std::vector<uint8_t> one_run = premultiply_row(uyvy, alpha, 2, 0);
    EXPECT_EQ(by_rows[33], 16);
    EXPECT_EQ(one_run[33], 15);
    // Second row: run pixels 18..31 are in the second group, 32..35 the tail.
    EXPECT_EQ(one_run[36 + 1], 15);
    EXPECT_EQ(one_run[36 + 2 * 14 + 1], 16);
}

TEST(uyva_to_uyvy_premultiplied, nothing_is_written_for_an_empty_or_negative_size)
{
    uint8_t src[64] = {}, alpha[32] = {}, dst[64];
    for (auto [w, h] : {std::pair{0, 2}, {4, 0}, {4, -1}, {-4, 1}}) {
        std::memset(dst, 0xEE, sizeof dst);
        fxlib::uyva_to_uyvy_premultiplied(src, 8, alpha, 4, dst, 8, w, h);
        for (uint8_t b : dst) ASSERT_EQ(b, 0xEE) << w << " x " << h;
    }
}
