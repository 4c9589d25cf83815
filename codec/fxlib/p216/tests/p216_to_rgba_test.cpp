// P216 to RGBA, BT.2020: the routine against the formulas in the shared
// harness (p216_to_rgba_cases.cpp), and the worked values in a vector step and
// in a pair.
#include "codec/fxlib/p216/p216_to_rgba.h"

#include "codec/fxlib/tests/kernel_cases.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

TEST(fxlib_p216_to_rgba, matches_the_reference)
{
    for (const fxlib_test::kernel_case& c : fxlib_test::p216_to_rgba_cases()) fxlib_test::run_kernel_case(c);
}

TEST(fxlib_p216_to_rgba, worked_values)
{
    struct golden {
        uint16_t y, cb, cr;
        std::array<int, 4> want;
    };
    const golden table[] = {{0x1000, 0x8000, 0x8000, {0, 0, 0, 255}},
                            {0xEB00, 0x8000, 0x8000, {253, 253, 253, 255}},
                            {0xFF00, 0x8000, 0x8000, {255, 255, 255, 255}},
                            {0xFFFF, 0xFF00, 0x8000, {255, 252, 255, 255}},
                            {0x10FF, 0x80FF, 0x80FF, {0, 0, 0, 255}}};
    for (const golden& g : table) {
        // Ten pixels: pixel 0 in the vector step, pixel 8 in a pair.
        std::vector<uint16_t> y(10, g.y), c;
        for (int k = 0; k < 5; ++k) c.insert(c.end(), {g.cb, g.cr});
        std::vector<uint8_t> out(40);
        fxlib::p216_to_rgba_bt2020(reinterpret_cast<const uint8_t*>(y.data()), 20,
                                   reinterpret_cast<const uint8_t*>(c.data()), 20, out.data(), 40, 10, 1);
        for (int at : {0, 8})
            EXPECT_EQ((std::array<int, 4>{out[4 * at], out[4 * at + 1], out[4 * at + 2], out[4 * at + 3]}), g.want)
                << std::hex << g.y << " pixel " << at;
    }
}
