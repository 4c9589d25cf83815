// 4-byte plane copies: both entries against their references in the shared
// harness (plane_copy_cases.cpp), then the opaque result at its edges.
#include "codec/fxlib/planes/plane_copy.h"

#include "codec/fxlib/tests/kernel_cases.h"

#include <gtest/gtest.h>

#include <vector>

TEST(fxlib_plane_copy_u32, entries_match_the_reference)
{
    for (const fxlib_test::kernel_case& c : fxlib_test::plane_copy_cases()) fxlib_test::run_kernel_case(c);
}

TEST(fxlib_plane_copy_u32, opaque_result)
{
    struct shape {
        const char* what;
        int w, h, pad;   // pad: extra bytes per row (0: one run)
        int x, y, alpha; // the one pixel whose alpha is set (x < 0: none)
        int want;
    };
    const shape shapes[] = {
        {"all opaque", 17, 3, 0, -1, 0, 0, 1},
        {"254 on the 17th pixel, in the tail", 17, 1, 0, 16, 0, 254, 0},
        {"0 in the first 16", 17, 1, 0, 5, 0, 0, 0},
        {"transparent pixel in the last row only, rows", 20, 3, 12, 19, 2, 0, 0},
        {"254 in the tail of one run", 5, 4, 0, 3, 3, 254, 0},
        {"height 0", 16, 0, 12, -1, 0, 0, 1},
        {"width 0, one row", 0, 1, 0, -1, 0, 0, 1},
    };
    for (const shape& s : shapes) {
        const int stride = 4 * s.w + s.pad;
        const int rows = s.h > 0 ? s.h : 1;
        std::vector<uint8_t> src(size_t(stride) * rows + 4, 255), dst(src.size(), 0xEE);
        if (s.x >= 0) src[size_t(s.y) * stride + 4 * s.x + 3] = uint8_t(s.alpha);
        uint8_t opaque = 7;
        fxlib::copy_plane_u32_opaque_test(src.data(), stride, dst.data(), stride, s.w, s.h, &opaque);
        EXPECT_EQ(opaque, s.want) << s.what;
        if (s.w <= 0 || s.h <= 0) {
            EXPECT_EQ(dst, std::vector<uint8_t>(dst.size(), 0xEE)) << s.what;
        }
    }
}
