// Plane converters to P216 and PA16: every routine against its rule in the
// shared harness (p216_from_planes_cases.cpp), the worked values of the float
// converter in a block and in a pair, and the row count of the i444 routines.
#include "codec/fxlib/p216/p216_from_planes.h"

#include "codec/fxlib/tests/kernel_cases.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

TEST(fxlib_p216_from_planes, routines_match_the_reference)
{
    for (const fxlib_test::kernel_case& c : fxlib_test::p216_from_planes_cases()) fxlib_test::run_kernel_case(c);
}

namespace {

// Ten pixels of one float pixel (Cr, Cb, Y, A): pixel 0 lies in the block,
// pixel 8 in the pair after it. Returns luma, alpha and the chroma pair of
// pixel `at`.
std::vector<int> float_pixel(float cr, float cb, float y, float a, int at)
{
    std::vector<float> src;
    for (int i = 0; i < 10; ++i) src.insert(src.end(), {cr, cb, y, a});
    std::vector<uint16_t> luma(10), chroma(10), alpha(10);
    fxlib::ayuv_f32_to_pa16(reinterpret_cast<const uint8_t*>(src.data()), 160,
                            reinterpret_cast<uint8_t*>(luma.data()), 20, reinterpret_cast<uint8_t*>(chroma.data()), 20,
                            reinterpret_cast<uint8_t*>(alpha.data()), 20, 10, 1);
    return {luma[at], alpha[at], chroma[at / 2 * 2], chroma[at / 2 * 2 + 1]};
}

}  // namespace

TEST(fxlib_p216_from_planes, float_worked_values)
{
    struct golden {
        float cr, cb, y, a;
        std::vector<int> block, pair;  // luma, alpha, Cb, Cr
    };
    const golden table[] = {
        {0, 0, 0, 0, {4096, 0, 32768, 32768}, {4096, 0, 32768, 32768}},
        {0.25f, -0.25f, 0.5f, 1, {32128, 65535, 18432, 47104}, {32128, 65535, 18432, 47104}},
        {0.5f, -0.5f, 1, 0, {60160, 0, 4096, 61440}, {60160, 0, 4096, 61440}},
        // The block rounds, the pair truncates.
        {0, 0, 1.0f / 512, 0.5f, {4206, 32768, 32768, 32768}, {4205, 32767, 32768, 32768}},
        // Out of range and NaN: saturated to the word range; a NaN product
        // converts to 0, so the word is the offset alone.
        {NAN, 7, -3, 2, {0, 65535, 65535, 4096}, {0, 65535, 65535, 4096}},
        {-INFINITY, NAN, NAN, -1, {4096, 0, 4096, 0}, {4096, 0, 4096, 0}},
    };
    for (const golden& g : table) {
        EXPECT_EQ(float_pixel(g.cr, g.cb, g.y, g.a, 0), g.block) << "Y " << g.y << " A " << g.a;
        EXPECT_EQ(float_pixel(g.cr, g.cb, g.y, g.a, 8), g.pair) << "Y " << g.y << " A " << g.a;
    }
}

TEST(fxlib_p216_from_planes, i444_values_and_row_count)
{
    const uint16_t y[4] = {1023, 512, 64, 1024}, cb[4] = {1023, 5, 4095, 6}, cr[4] = {512, 7, 2048, 8};
    uint16_t luma[4] = {}, chroma[4] = {};
    auto* l = reinterpret_cast<uint8_t*>(luma);
    auto* c = reinterpret_cast<uint8_t*>(chroma);
    auto* py = reinterpret_cast<const uint8_t*>(y);
    auto* pb = reinterpret_cast<const uint8_t*>(cb);
    auto* pr = reinterpret_cast<const uint8_t*>(cr);
    fxlib::i444_u10_to_p216(py, 8, pb, 8, pr, 8, l, 8, c, 8, 4, 1);
    EXPECT_EQ(std::vector<int>(luma, luma + 4), (std::vector<int>{65472, 32768, 4096, 0}));
    EXPECT_EQ(std::vector<int>(chroma, chroma + 4), (std::vector<int>{65472, 32768, (4095 << 6) & 0xFFFF, 0}));
    fxlib::i444_u12_to_p216(pb, 8, pb, 8, pr, 8, l, 8, c, 8, 4, 1);
    EXPECT_EQ(luma[0], (1023 << 4));
    EXPECT_EQ(luma[2], 65520);
    EXPECT_EQ(chroma[3], 32768);
    // A luma stride of 0, and a negative height, write nothing.
    std::vector<uint16_t> out(8, 0xEEEE), pairs(8, 0xEEEE);
    for (int32_t height : {3, -2}) {
        const int32_t stride = height > 0 ? 0 : 8;
        fxlib::i444_u10_to_p216(py, stride, pb, 8, pr, 8, reinterpret_cast<uint8_t*>(out.data()), 8,
                                reinterpret_cast<uint8_t*>(pairs.data()), 8, 4, height);
        EXPECT_EQ(out, std::vector<uint16_t>(8, 0xEEEE));
        EXPECT_EQ(pairs, std::vector<uint16_t>(8, 0xEEEE));
    }
}
