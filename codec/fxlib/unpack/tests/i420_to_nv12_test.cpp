// Planar 4:2:0 to NV12, odd heights included.
#include "codec/fxlib/unpack/i420_to_nv12.h"

#include "codec/fxlib/tests/kernel_harness.h"

#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

using namespace fxlib_test;

namespace {

// Luma copied; CbCr row j from chroma row j, for the height / 2 rows of the
// NV12 chroma plane.
void nv12_reference(const planes& s, const planes& d, int w, int h)
{
    // The harness compares whole buffers, so this must leave alone the bytes the kernel must not
    // write. At width 7 the inner loop stops after three pairs and byte 6 of a CbCr row keeps its
    // filler.
    if (w <= 0 || h <= 0) return;
    for (int r = 0; r < h; ++r) std::memcpy(d[0].row(r), s[0].row(r), size_t(w));
    const int rows = h / 2;
    if (rows == 0) return;
    for (int j = 0; j < rows; ++j) {
        for (int k = 0; k < w / 2; ++k) {
            d[1].row(j)[2 * k] = s[1].row(j)[k];
            d[1].row(j)[2 * k + 1] = s[2].row(j)[k];
        }
    }
}

kernel_case nv12_case()
{
    kernel_case c;
    c.name = "i420_to_nv12";
    c.sources = {full_plane(1), half_width_half_rows(), half_width_half_rows()};
    // A CbCr row is declared w bytes long, as w / 2 pairs take two bytes each; an odd width leaves
    // one byte over.
    c.destinations = {full_plane(1), half_rows(1)};
    c.run = [](const planes& s, const planes& d, int w, int h) {
        fxlib::i420_to_nv12(s[0].data, s[0].stride, s[1].data, s[1].stride, s[2].data, s[2].stride, d[0].data,
                            d[0].stride, d[1].data, d[1].stride, w, h);
    };
    c.reference = nv12_reference;
    return c;
}

// A tightly packed picture with predictable samples, for checking the output against values
// written out by hand. The constructor fills sources and outputs, and convert runs the kernel
// once.
struct small_picture {
    int w, h;
    std::vector<uint8_t> y, cb, cr, out_y, out_cbcr;
    small_picture(int width, int height) : w(width), h(height)
    {
        y.resize(size_t(w * h));
        // Width 7, height 5 gives 3 * 2 = 6 samples per chroma plane.
        cb.resize(size_t((w / 2) * (h / 2)));
        cr.resize(cb.size());
        for (size_t i = 0; i < y.size(); ++i) y[i] = uint8_t(i);
        for (size_t i = 0; i < cb.size(); ++i) {
            // Separate ranges show in the output which plane and position a byte came from. At the
            // sizes used here no sample reaches 0xEE, so that value marks an unwritten byte.
            cb[i] = uint8_t(100 + i);
            cr[i] = uint8_t(200 + i);
        }
        out_y.assign(y.size(), 0xEE);
        // Rounds the rows up, unlike the kernel: height 5 allocates three rows of 7 bytes, so a
        // wrongly written third row would land inside the buffer and be seen.
        out_cbcr.assign(size_t(w * ((h + 1) / 2)), 0xEE);
    }
    void convert()
    {
        fxlib::i420_to_nv12(y.data(), w, cb.data(), w / 2, cr.data(), w / 2, out_y.data(), w, out_cbcr.data(), w, w, h);
    }
};

}  // namespace

TEST(i420_to_nv12, matches_the_reference_everywhere)
{
    run_kernel_case(nv12_case());
}

TEST(i420_to_nv12, odd_height_writes_height_over_two_cbcr_rows)
{
    // Width 7, height 5: three pairs per CbCr row, its seventh byte left as
    // it was; two CbCr rows, and nothing where a third would be.
    small_picture p(7, 5);
    p.convert();
    EXPECT_EQ(p.out_y, p.y);
    // The second row starts at 103 and 203 because each source row holds three samples.
    const uint8_t want[3][7] = {{100, 200, 101, 201, 102, 202, 0xEE},
                                {103, 203, 104, 204, 105, 205, 0xEE},
                                {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}};
    EXPECT_EQ(std::memcmp(p.out_cbcr.data(), want, sizeof want), 0);
}

TEST(i420_to_nv12, a_single_row_copies_the_luma_and_has_no_chroma_to_write)
{
    small_picture p(8, 1);
    p.convert();
    EXPECT_EQ(p.out_y, p.y);
    // Height 1 still allocates one CbCr row of 8 bytes here, and all of them must keep the filler.
    for (uint8_t b : p.out_cbcr) EXPECT_EQ(b, 0xEE);
}

TEST(i420_to_nv12, nothing_is_written_for_an_empty_or_negative_size)
{
    uint8_t y[64] = {}, cb[16] = {}, cr[16] = {}, out_y[64], out_cbcr[64];
    // Covers zero and negative values in both dimensions. The last pair matters on its own: height
    // 1 selects the single memcpy whatever the strides, where a width of -4 cast to size_t would
    // be a huge length if the size check did not return first.
    for (auto [w, h] : {std::pair{0, 2}, {4, 0}, {4, -2}, {-4, 2}, {-4, 1}}) {
        std::memset(out_y, 0xEE, sizeof out_y);
        std::memset(out_cbcr, 0xEE, sizeof out_cbcr);
        fxlib::i420_to_nv12(y, 4, cb, 2, cr, 2, out_y, 4, out_cbcr, 4, w, h);
        for (uint8_t b : out_y) ASSERT_EQ(b, 0xEE) << w << " x " << h;
        for (uint8_t b : out_cbcr) ASSERT_EQ(b, 0xEE) << w << " x " << h;
    }
}
