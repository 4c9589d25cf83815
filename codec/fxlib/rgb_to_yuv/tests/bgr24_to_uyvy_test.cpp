// BGR24 to UYVY: the entry against the formulas in the shared harness
// (bgr24_to_uyvy_cases.cpp), and the worked values in pairs and in blocks.
#include "codec/fxlib/rgb_to_yuv/bgr24_to_uyvy.h"

#include "codec/fxlib/tests/kernel_cases.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

TEST(fxlib_bgr24_to_uyvy, entry_matches_the_reference)
{
    for (const fxlib_test::kernel_case& c : fxlib_test::bgr24_to_uyvy_cases()) fxlib_test::run_kernel_case(c);
}

TEST(fxlib_bgr24_to_uyvy, worked_values)
{
    struct golden {
        std::array<uint8_t, 3> first, second;  // B, G, R
        std::array<int, 4> want;
    };
    const golden table[] = {
        {{0, 0, 0}, {0, 0, 0}, {128, 16, 128, 16}},
        {{255, 255, 255}, {255, 255, 255}, {127, 235, 128, 235}},
        {{1, 1, 1}, {2, 2, 2}, {127, 16, 128, 17}},
        {{0, 0, 255}, {0, 0, 255}, {102, 62, 239, 62}},
        {{0, 255, 0}, {0, 255, 0}, {41, 172, 26, 172}},
        {{255, 0, 0}, {255, 0, 0}, {239, 31, 118, 31}},
        {{0, 255, 255}, {0, 255, 255}, {15, 219, 128 + ((112 * 255 - 102 * 255) >> 8), 219}},
        {{255, 255, 0}, {255, 255, 0}, {128 + ((112 * 255 - 87 * 255) >> 8), 188, 16, 188}},
        {{0, 0, 255}, {255, 0, 0}, {102, 62, 118, 31}},
        {{255, 0, 0}, {0, 0, 255}, {239, 31, 239, 62}},
    };
    for (const golden& g : table) {
        // The pair alone, and the pair repeated over 16 pixels (a block, then
        // four pairs).
        for (int n : {2, 16}) {
            std::vector<uint8_t> src, dst(size_t(n) * 2 + 2, 0xEE);
            for (int k = 0; k < n / 2; ++k) {
                src.insert(src.end(), g.first.begin(), g.first.end());
                src.insert(src.end(), g.second.begin(), g.second.end());
            }
            fxlib::bgr24_to_uyvy_bt709(src.data(), 3 * n, dst.data(), 2 * n, n, 1);
            for (int k = 0; k < n / 2; ++k)
                EXPECT_EQ(std::vector<int>(dst.begin() + 4 * k, dst.begin() + 4 * k + 4),
                          std::vector<int>(g.want.begin(), g.want.end()))
                    << "count " << n << " pair " << k;
            EXPECT_EQ(dst[size_t(n) * 2], 0xEE);
        }
    }
}
