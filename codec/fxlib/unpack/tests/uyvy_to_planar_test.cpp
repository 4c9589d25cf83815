// UYVY split into planar 4:2:2 and 4:2:0.
#include "codec/fxlib/unpack/uyvy_to_planar.h"

#include "codec/fxlib/tests/kernel_harness.h"

#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

using namespace fxlib_test;

namespace {

// Plain byte-by-byte model of both splits. The loop over k covers whole pairs, so the luma of an
// odd last pixel is not touched.
void split_reference(const planes& s, const planes& d, int w, int h, bool i420)
{
    for (int r = 0; r < h; ++r) {
        const uint8_t* src = s[0].row(r);
        // For 4:2:0 the chroma of odd rows is dropped, not averaged in: rows 0, 2 and 4 go to
        // chroma rows 0, 1 and 2.
        const bool chroma = !i420 || r % 2 == 0;
        const int chroma_row = i420 ? r / 2 : r;
        for (int k = 0; k < w / 2; ++k) {
            d[0].row(r)[2 * k] = src[4 * k + 1];
            d[0].row(r)[2 * k + 1] = src[4 * k + 3];
            if (chroma) {
                d[1].row(chroma_row)[k] = src[4 * k];
                d[2].row(chroma_row)[k] = src[4 * k + 2];
            }
        }
    }
}

// One builder serves both layouts, which differ in the chroma plane shape and the function called.
kernel_case split_case(bool i420)
{
    kernel_case c;
    c.name = i420 ? "uyvy_to_i420" : "uyvy_to_i422";
    // Width rounds down because half a pair gives no chroma, while height rounds up because an
    // even last row does give some: 7 x 5 needs chroma planes of 3 x 3.
    const plane_shape chroma = i420 ? custom([](int w) { return w / 2; }, [](int h) { return (h + 1) / 2; })
                                    : half_width_full_rows();
    c.sources = {full_plane(2)};
    c.destinations = {full_plane(1), chroma, chroma};
    c.run = [i420](const planes& s, const planes& d, int w, int h) {
        (i420 ? fxlib::uyvy_to_i420 : fxlib::uyvy_to_i422)(s[0].data, s[0].stride, d[0].data, d[0].stride, d[1].data,
                                                             d[1].stride, d[2].data, d[2].stride, w, h);
    };
    c.reference = [i420](const planes& s, const planes& d, int w, int h) { split_reference(s, d, w, h, i420); };
    return c;
}

}  // namespace

TEST(uyvy_to_planar, matches_the_reference_everywhere)
{
    run_kernel_case(split_case(false));
    run_kernel_case(split_case(true));
}

TEST(uyvy_to_i420, odd_height_and_width_take_the_chroma_of_even_rows_and_leave_the_odd_pixel)
{
    // Width 7, height 5: source byte = 16 x row + position in the row.
    const int w = 7, h = 5, ss = 16;
    // The largest value is 16 x 4 + 15 = 79, so no source byte wraps or can be mistaken for the
    // 0xEE fill.
    uint8_t src[h][ss];
    for (int r = 0; r < h; ++r)
        for (int b = 0; b < ss; ++b) src[r][b] = uint8_t(16 * r + b);
    uint8_t y[h][8], cb[3][4], cr[3][4];
    std::memset(y, 0xEE, sizeof y);
    std::memset(cb, 0xEE, sizeof cb);
    std::memset(cr, 0xEE, sizeof cr);
    fxlib::uyvy_to_i420(&src[0][0], ss, &y[0][0], 8, &cb[0][0], 4, &cr[0][0], 4, w, h);
    for (int r = 0; r < h; ++r) {
        // Three pairs give six luma bytes. The seventh pixel's luma, source byte 13 of the row,
        // must not appear, and the eighth byte is stride padding.
        const uint8_t want[8] = {uint8_t(16 * r + 1), uint8_t(16 * r + 3), uint8_t(16 * r + 5), uint8_t(16 * r + 7),
                                 uint8_t(16 * r + 9), uint8_t(16 * r + 11), 0xEE, 0xEE};
        EXPECT_EQ(std::memcmp(y[r], want, 8), 0) << "luma row " << r;
    }
    // Chroma row k comes from picture row 2k. For k = 2 that is row 4, so Cb is 64, 68, 72 and Cr
    // is 66, 70, 74, followed by an untouched byte.
    for (int k = 0; k < 3; ++k) {
        const int r = 2 * k;
        const uint8_t want_cb[4] = {uint8_t(16 * r), uint8_t(16 * r + 4), uint8_t(16 * r + 8), 0xEE};
        const uint8_t want_cr[4] = {uint8_t(16 * r + 2), uint8_t(16 * r + 6), uint8_t(16 * r + 10), 0xEE};
        EXPECT_EQ(std::memcmp(cb[k], want_cb, 4), 0) << "Cb row " << k;
        EXPECT_EQ(std::memcmp(cr[k], want_cr, 4), 0) << "Cr row " << k;
    }
}

TEST(uyvy_to_planar, nothing_is_written_for_an_empty_or_negative_size)
{
    uint8_t src[64] = {}, y[32], cb[16], cr[16];
    // Width 1 with a valid height checks that a lone pixel writes neither luma nor chroma.
    for (auto [w, h] : {std::pair{0, 2}, {1, 2}, {4, 0}, {4, -2}, {-4, 1}}) {
        for (auto entry : {fxlib::uyvy_to_i422, fxlib::uyvy_to_i420}) {
            // Refilled before each function, so bytes written by the first cannot be blamed on the
            // second.
            std::memset(y, 0xEE, sizeof y);
            std::memset(cb, 0xEE, sizeof cb);
            std::memset(cr, 0xEE, sizeof cr);
            entry(src, 8, y, 4, cb, 2, cr, 2, w, h);
            for (uint8_t b : y) ASSERT_EQ(b, 0xEE) << w << " x " << h;
            for (uint8_t b : cb) ASSERT_EQ(b, 0xEE) << w << " x " << h;
            for (uint8_t b : cr) ASSERT_EQ(b, 0xEE) << w << " x " << h;
        }
    }
}
