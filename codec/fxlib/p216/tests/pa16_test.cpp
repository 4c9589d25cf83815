// PA16 from yuva and to packed 4:4:4: every routine against its reference in
// the shared harness (pa16_cases.cpp), then the worked values.
#include "codec/fxlib/p216/pa16.h"

#include "codec/fxlib/tests/kernel_cases.h"

#include <gtest/gtest.h>

#include <vector>

TEST(fxlib_pa16, routines_match_the_reference)
{
    for (const fxlib_test::kernel_case& c : fxlib_test::pa16_cases()) fxlib_test::run_kernel_case(c);
}

TEST(fxlib_pa16, worked_values)
{
    // Two pixels as Y, Cb, Cr, A. The second has chroma 240 and 16, which must not show up in the
    // output because the pair takes its chroma from the first.
    const uint8_t px[8] = {16, 128, 128, 255, 235, 240, 16, 0};
    uint16_t y[2], c[2], a[2];
    // A value that is neither 0 nor 1, so a result that was never written fails the check.
    uint8_t opaque = 7;
    fxlib::yuva_to_pa16(px, 8, reinterpret_cast<uint8_t*>(y), 4, reinterpret_cast<uint8_t*>(c), 4,
                        reinterpret_cast<uint8_t*>(a), 4, 2, 1, &opaque);
    EXPECT_EQ(std::vector<int>({y[0], y[1], c[0], c[1], a[0], a[1]}),
              (std::vector<int>{0x1000, 0xEB00, 0x8000, 0x8000, 0xFFFF, 0}));
    // The alpha of 0 in the second pixel clears the result although the first pixel is opaque.
    EXPECT_EQ(opaque, 0);
    // Width 1 and height 0: nothing written, opaque.
    opaque = 7;
    // At width 1 neither of the two rows holds a whole pair, so no alpha is examined and the
    // result is 1.
    fxlib::yuva_to_pa16(px, 8, reinterpret_cast<uint8_t*>(y), 4, reinterpret_cast<uint8_t*>(c), 4,
                        reinterpret_cast<uint8_t*>(a), 4, 1, 2, &opaque);
    EXPECT_EQ(opaque, 1);

    const uint16_t luma[2] = {0x1000, 0xEB00}, chroma[2] = {0x8000, 0x4000}, alpha[2] = {0xFFFF, 0};
    uint16_t out[8] = {};
    fxlib::pa16_to_cbcrya64(reinterpret_cast<const uint8_t*>(luma), 4, reinterpret_cast<const uint8_t*>(chroma), 4,
                            reinterpret_cast<const uint8_t*>(alpha), 4, reinterpret_cast<uint8_t*>(out), 16, 2, 1);
    // The single chroma pair appears twice, once in each pixel, ahead of that pixel's own luma and
    // alpha.
    EXPECT_EQ(std::vector<int>(out, out + 8),
              (std::vector<int>{0x8000, 0x4000, 0x1000, 0xFFFF, 0x8000, 0x4000, 0xEB00, 0}));

    // Floats, in a vector step (pixel 0 of 10) and in the tail (pixel 8).
    struct golden {
        uint16_t y, cb, cr, a;
        float want_y, want_cb, want_cr, want_a;
    };
    // The rows cover the nominal limits and words outside them: luma 1000 lies below the 4096
    // offset and gives 0, and luma 65535 would give about 1.096 but is held at 1.
    const golden table[] = {{4096, 32768, 4096, 65535, 0.0f, 0.0f, -0.5f, 1.0f},
                            {65535, 61440, 65535, 0, 1.0f, 0.5f, 0.5f, 0.0f},
                            {1000, 1000, 32768, 0, 0.0f, -0.5f, 0.0f, 0.0f}};
    for (const golden& g : table) {
        std::vector<uint16_t> ly(10, g.y), ch, al(10, g.a);
        // Five chroma pairs serve the ten pixels, which makes 20 bytes a row, the same as luma and
        // alpha.
        for (int k = 0; k < 5; ++k) ch.insert(ch.end(), {g.cb, g.cr});
        std::vector<float> f(40);
        fxlib::pa16_to_ayuvf32(reinterpret_cast<const uint8_t*>(ly.data()), 20,
                               reinterpret_cast<const uint8_t*>(ch.data()), 20,
                               reinterpret_cast<const uint8_t*>(al.data()), 20, reinterpret_cast<uint8_t*>(f.data()),
                               160, 10, 1);
        for (int at : {0, 8}) {
            // The floats of a pixel are stored as Cr, Cb, Y, A, unlike the field order of golden.
            // The comparison tolerates four units in the last place.
            EXPECT_FLOAT_EQ(f[4 * at], g.want_cr) << "Y " << g.y << " pixel " << at;
            EXPECT_FLOAT_EQ(f[4 * at + 1], g.want_cb) << "Y " << g.y << " pixel " << at;
            EXPECT_FLOAT_EQ(f[4 * at + 2], g.want_y) << "Y " << g.y << " pixel " << at;
            EXPECT_FLOAT_EQ(f[4 * at + 3], g.want_a) << "Y " << g.y << " pixel " << at;
        }
    }
}
