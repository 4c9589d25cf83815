// 4:4:4 to UYVY and UYVA repacking: every routine against its reference in
// the shared harness (yuva_to_uyvy_cases.cpp), then the worked values and the
// opaque result at its edges.
#include "codec/fxlib/repack/yuva_to_uyvy.h"

#include "codec/fxlib/tests/kernel_cases.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <vector>

TEST(fxlib_yuva_repack, routines_match_the_reference)
{
    for (const fxlib_test::kernel_case& c : fxlib_test::yuva_repack_cases()) fxlib_test::run_kernel_case(c);
}

TEST(fxlib_yuva_repack, worked_values_and_opaque_result)
{
    const uint8_t yuva[8] = {10, 20, 30, 40, 50, 60, 70, 80}, ayuv[8] = {30, 20, 10, 40, 70, 60, 50, 80};
    using uyva_fn = void (*)(const uint8_t*, int32_t, uint8_t*, int32_t, uint8_t*, int32_t, int32_t, int32_t, uint8_t*);
    struct order_case {
        const uint8_t* src;
        uyva_fn f;
    };
    for (const auto& [src, f] : {order_case{yuva, fxlib::yuva_to_uyva}, order_case{ayuv, fxlib::ayuv_to_uyva}}) {
        uint8_t uyvy[4] = {}, alpha[2] = {}, opaque = 7;
        f(src, 8, uyvy, 4, alpha, 2, 2, 1, &opaque);
        EXPECT_EQ(std::vector<int>(uyvy, uyvy + 4), (std::vector<int>{20, 10, 30, 50}));
        EXPECT_EQ(std::vector<int>(alpha, alpha + 2), (std::vector<int>{40, 80}));
        EXPECT_EQ(opaque, 0);
    }
    struct shape {
        int w, h, pad, x, y;  // the pixel with alpha 254 (x < 0: none)
        int want;
    };
    const shape shapes[] = {{1920, 2, 0, -1, 0, 1}, {1920, 2, 16, -1, 0, 1}, {10, 1, 0, 5, 0, 0},
                            {10, 3, 16, 9, 2, 0},   {9, 3, 16, 8, 1, 1},      {16, 0, 16, -1, 0, 1},
                            {1, 3, 16, 0, 1, 1}};
    for (const shape& s : shapes) {
        const int rows = s.h > 0 ? s.h : 1;
        std::vector<uint8_t> src(size_t(4 * s.w + s.pad) * rows, 255), uyvy(size_t(2 * s.w + s.pad) * rows),
            alpha(size_t(s.w + s.pad) * rows, 0xEE);
        if (s.x >= 0) src[size_t(s.y) * (4 * s.w + s.pad) + 4 * s.x + 3] = 254;
        uint8_t opaque = 7;
        fxlib::yuva_to_uyva(src.data(), 4 * s.w + s.pad, uyvy.data(), 2 * s.w + s.pad, alpha.data(), s.w + s.pad, s.w,
                            s.h, &opaque);
        EXPECT_EQ(opaque, s.want) << "width " << s.w << " height " << s.h;
    }
}

TEST(fxlib_yuva_repack, over_black_worked_values)
{
    // n pixels of one yuva value; the UYVY bytes of pair k.
    auto pair_of = [](std::vector<uint8_t> px, int n, int k, bool ayuv = false) {
        std::vector<uint8_t> src, dst(size_t(n) * 2);
        for (int i = 0; i < n; ++i) src.insert(src.end(), px.begin(), px.end());
        if (ayuv) fxlib::ayuv_to_uyvy_over_black(src.data(), 4 * n, dst.data(), 2 * n, n, 1);
        else fxlib::yuva_to_uyvy_over_black(src.data(), 4 * n, dst.data(), 2 * n, n, 1);
        return std::vector<int>(dst.begin() + 4 * k, dst.begin() + 4 * k + 4);
    };
    // Opaque: the plain repacking, block and tail alike.
    EXPECT_EQ(pair_of({100, 150, 90, 255}, 10, 0), (std::vector<int>{150, 100, 90, 100}));
    EXPECT_EQ(pair_of({100, 150, 90, 255}, 10, 4), (std::vector<int>{150, 100, 90, 100}));
    // Transparent: 127, 15 in a block, 128, 16 in the tail.
    EXPECT_EQ(pair_of({100, 150, 190, 0}, 8, 3), (std::vector<int>{127, 15, 127, 15}));
    EXPECT_EQ(pair_of({100, 150, 190, 0}, 2, 0), (std::vector<int>{128, 16, 128, 16}));
    // Alpha 100 and Y 100: 48 in the block, 49 in the tail; in ayuv order,
    // samples 200 at alpha 128: luma 107 and chroma 163 in the block, 108 and
    // 164 in the tail.
    EXPECT_EQ(pair_of({100, 128, 128, 100}, 10, 0)[1], 48);
    EXPECT_EQ(pair_of({100, 128, 128, 100}, 10, 4)[1], 49);
    EXPECT_EQ(pair_of({200, 200, 200, 128}, 10, 0, true), (std::vector<int>{163, 107, 163, 107}));
    EXPECT_EQ(pair_of({200, 200, 200, 128}, 10, 4, true), (std::vector<int>{164, 108, 164, 108}));
    // Even pixel opaque, odd transparent: U and Y0 kept, V and Y1 to black.
    const uint8_t two[8] = {200, 60, 70, 255, 200, 60, 70, 0};
    uint8_t out[4] = {};
    fxlib::yuva_to_uyvy_over_black(two, 8, out, 4, 2, 1);
    EXPECT_EQ(std::vector<int>(out, out + 4), (std::vector<int>{60, 200, 127, 16}));
}

TEST(fxlib_yuva_repack, over_black_row_kernels_match_the_entry)
{
    // Each variant on one row of every count up to 40, against the entry on
    // a one-row picture (the same run), with a guard after the row.
    using row = void (*)(const uint8_t*, uint8_t*, int32_t);
    const row kernels[] = {fxlib::yuva_to_uyvy_over_black_aa, fxlib::yuva_to_uyvy_over_black_au,
                           fxlib::yuva_to_uyvy_over_black_ua, fxlib::yuva_to_uyvy_over_black_uu};
    alignas(16) uint8_t src[4 * 40];
    fxlib_test::fill_random(src, sizeof src, 11);
    for (const row k : kernels)
        for (int32_t n = -1; n <= 40; ++n) {
            alignas(16) uint8_t want[2 * 40 + 16], got[2 * 40 + 16];
            std::fill(std::begin(want), std::end(want), uint8_t(0xEE));
            std::fill(std::begin(got), std::end(got), uint8_t(0xEE));
            fxlib::yuva_to_uyvy_over_black(src, 4 * 40, want, 2 * 40, n, 1);
            k(src, got, n);
            ASSERT_EQ(std::vector<uint8_t>(got, got + sizeof got), std::vector<uint8_t>(want, want + sizeof want))
                << "count " << n;
        }
}
