// UYVY to 24-bit BGR: the entries and the selector against the formula in the
// shared harness (uyvy_to_bgr24_cases.cpp), every Y, U, V of both matrices on
// every instruction set, the row kernels at every short count, and the worked
// values of both matrices.
#include "codec/fxlib/uyvy_to_rgb/uyvy_to_bgr24.h"

#include "codec/fxlib/frame/cpu_flags.h"

#include "codec/fxlib/tests/kernel_cases.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

TEST(fxlib_uyvy_to_bgr24, entries_match_the_reference)
{
    for (const fxlib_test::kernel_case& c : fxlib_test::uyvy_to_bgr24_cases()) fxlib_test::run_kernel_case(c);
}

// The vector steps split each coefficient into a multiple of 256 and a small
// rest; every combination of sample values must still give the formula's
// byte. One picture per U: row j holds Y 2j and 2j + 1 in every pair, pair k
// the V (k + U) mod 256, so every (Y, U, V) appears once, at shifting places
// in the steps.
TEST(fxlib_uyvy_to_bgr24, every_sample_value_gives_the_formula)
{
    constexpr int pairs = 256, width = 2 * pairs, rows = 128;
    struct coefficients {
        int y, u, v, k;
    };
    struct matrix {
        int selector;
        coefficients channels[3];  // B, G, R
    };
    const matrix matrices[] = {{601, {{298, 517, 0, -277}, {298, -99, -207, 136}, {298, 0, 409, -223}}},
                               {709, {{299, 541, 0, -289}, {298, -54, -136, 77}, {298, 0, 459, -248}}}};
    std::vector<fxlib::isa> sets{fxlib::isa::sse41};
    if (fxlib::best_isa() == fxlib::isa::avx2) sets.push_back(fxlib::isa::avx2);
    std::vector<uint8_t> src(size_t(width) * 2 * rows), want(size_t(width) * 3 * rows), dst(want.size());
    for (const matrix& m : matrices) {
        // Each channel's sum as Y, U and V terms, the constant with Y's.
        int terms[3][3][256];
        for (int ch = 0; ch < 3; ++ch)
            for (int value = 0; value < 256; ++value) {
                const coefficients& c = m.channels[ch];
                terms[ch][0][value] = c.y * value + c.k * 255;
                terms[ch][1][value] = c.u * value;
                terms[ch][2][value] = c.v * value;
            }
        for (int u = 0; u < 256; ++u) {
            // Raw pointers: the sanitizer builds compile tests unoptimised.
            uint8_t* p = src.data();
            uint8_t* q = want.data();
            for (int j = 0; j < rows; ++j)
                for (int k = 0; k < pairs; ++k, p += 4, q += 6) {
                    const int v = (k + u) & 255;
                    p[0] = uint8_t(u);
                    p[1] = uint8_t(2 * j);
                    p[2] = uint8_t(v);
                    p[3] = uint8_t(2 * j + 1);
                    for (int side = 0; side < 2; ++side)
                        for (int ch = 0; ch < 3; ++ch) {
                            const int sum = (terms[ch][0][2 * j + side] + terms[ch][1][u] + terms[ch][2][v]) >> 8;
                            q[3 * side + ch] = uint8_t(sum < 0 ? 0 : sum > 255 ? 255 : sum);
                        }
                }
            for (const fxlib::isa set : sets) {
                ASSERT_TRUE(fxlib::force_isa(set));
                fxlib::uyvy_to_bgr24(src.data(), 2 * width, dst.data(), 3 * width, width, rows, m.selector);
                if (dst == want) continue;
                const size_t at = size_t(std::mismatch(dst.begin(), dst.end(), want.begin()).first - dst.begin());
                const size_t pixel = at / 3;
                FAIL() << "matrix " << m.selector << (set == fxlib::isa::avx2 ? " avx2" : " sse4.1") << " Y "
                       << int(src[pixel * 2 + 1]) << " U " << u << " V " << int(src[pixel / 2 * 4 + 2])
                       << " channel " << at % 3 << ": " << int(dst[at]) << ", want " << int(want[at]);
            }
        }
    }
    fxlib::force_isa(fxlib::best_isa());
}

TEST(fxlib_uyvy_to_bgr24, row_kernels_convert_pairs_and_leave_an_odd_pixel)
{
    using row = void (*)(const uint8_t*, uint8_t*, int32_t);
    const row kernels[] = {fxlib::uyvy_to_bgr24_bt601_aa, fxlib::uyvy_to_bgr24_bt601_au, fxlib::uyvy_to_bgr24_bt601_ua,
                           fxlib::uyvy_to_bgr24_bt601_uu, fxlib::uyvy_to_bgr24_bt709_aa, fxlib::uyvy_to_bgr24_bt709_au,
                           fxlib::uyvy_to_bgr24_bt709_ua, fxlib::uyvy_to_bgr24_bt709_uu};
    alignas(16) uint8_t src[2 * 40];
    fxlib_test::fill_random(src, sizeof src, 3);
    for (int k = 0; k < 8; ++k) {
        // The long run's bytes are the reference for every shorter count: the
        // block and pair steps agree, and an odd count leaves its last pixel.
        std::vector<uint8_t> whole(3 * 40);
        kernels[k](src, whole.data(), 40);
        for (int32_t n = -1; n < 40; ++n) {
            std::vector<uint8_t> dst(3 * 40 + 8, 0xEE);
            kernels[k](src, dst.data(), n);
            const int32_t written = n >= 2 ? n / 2 * 2 : 0;
            for (int32_t b = 0; b < int32_t(dst.size()); ++b)
                ASSERT_EQ(dst[b], b < 3 * written ? whole[b] : 0xEE) << "kernel " << k << " count " << n << " byte " << b;
        }
    }
}

TEST(fxlib_uyvy_to_bgr24, worked_values)
{
    struct golden {
        int y, u, v;
        std::array<int, 3> bt601, bt709;  // B, G, R
    };
    const golden table[] = {
        {16, 128, 128, {1, 1, 0}, {1, 0, 1}},          {235, 128, 128, {255, 255, 255}, {255, 255, 255}},
        {0, 128, 128, {0, 0, 0}, {0, 0, 0}},            {255, 128, 128, {255, 255, 255}, {255, 255, 255}},
        {126, 128, 128, {129, 129, 129}, {129, 128, 129}}, {255, 255, 255, {255, 127, 255}, {255, 184, 255}},
        {0, 0, 0, {0, 135, 0}, {0, 76, 0}},
    };
    for (const golden& g : table) {
        // Two pixels by the pair step and twelve with a block in front.
        for (int n : {2, 12}) {
            std::vector<uint8_t> src, out601(size_t(n) * 3), out709(size_t(n) * 3);
            for (int k = 0; k < n / 2; ++k) src.insert(src.end(), {uint8_t(g.u), uint8_t(g.y), uint8_t(g.v), uint8_t(g.y)});
            fxlib::uyvy_to_bgr24(src.data(), 2 * n, out601.data(), 3 * n, n, 1, 601);
            fxlib::uyvy_to_bgr24(src.data(), 2 * n, out709.data(), 3 * n, n, 1, 709);
            for (int i = 0; i < n; ++i)
                for (int ch = 0; ch < 3; ++ch) {
                    EXPECT_EQ(out601[3 * i + ch], g.bt601[ch]) << "Y " << g.y << " pixel " << i;
                    EXPECT_EQ(out709[3 * i + ch], g.bt709[ch]) << "Y " << g.y << " pixel " << i;
                }
        }
    }
    // A pair of Y 16 and Y 235 differs only through Y.
    const uint8_t pair[4] = {128, 16, 128, 235};
    uint8_t out[6] = {};
    fxlib::uyvy_to_bgr24_bt601(pair, 4, out, 6, 2, 1);
    EXPECT_EQ(std::vector<int>(out, out + 6), (std::vector<int>{1, 1, 0, 255, 255, 255}));
}
