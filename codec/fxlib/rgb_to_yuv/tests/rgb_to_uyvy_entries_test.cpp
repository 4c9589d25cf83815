// RGB to UYVY and UYVA entries: every entry against its reference in the
// shared harness (the cases in rgb_to_uyvy_cases.cpp), then the worked values
// and the opaque results at their edges.
#include "codec/fxlib/rgb_to_yuv/rgb_to_uyvy_entries.h"

#include "codec/fxlib/tests/kernel_cases.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

TEST(fxlib_rgb_to_uyvy_entries, every_entry_matches_the_reference)
{
    for (const fxlib_test::kernel_case& c : fxlib_test::rgb_to_uyvy_cases()) fxlib_test::run_kernel_case(c);
}

namespace {

using uyvy_entry = void (*)(const uint8_t*, int32_t, uint8_t*, int32_t, int32_t, int32_t);
using uyva_entry = void (*)(const uint8_t*, int32_t, uint8_t*, int32_t, uint8_t*, int32_t, int32_t, int32_t, bool*);

struct conversion {
    std::string name;
    uyvy_entry uyvy = nullptr;
    uyva_entry uyva = nullptr;
};

// One row of the given pixels (bytes in memory order) through an entry; the
// UYVY bytes, two bytes of 0xEE past the converted pairs.
std::vector<int> row_of(const conversion& c, const std::vector<std::array<uint8_t, 4>>& px)
{
    std::vector<uint8_t> src;
    for (const auto& p : px) src.insert(src.end(), p.begin(), p.end());
    const int32_t n = int32_t(px.size());
    std::vector<uint8_t> uyvy(size_t(n) * 2 + 2, 0xEE), alpha(size_t(n) + 1, 0xEE);
    if (c.uyvy) c.uyvy(src.data(), 4 * n, uyvy.data(), 2 * n, n, 1);
    else c.uyva(src.data(), 4 * n, uyvy.data(), 2 * n, alpha.data(), n, n, 1, nullptr);
    return std::vector<int>(uyvy.begin(), uyvy.end());
}

const conversion* find(const std::string& name)
{
    static const std::vector<conversion> all{
        {"bgra_to_uyvy_bt709", fxlib::bgra_to_uyvy_bt709},
        {"bgra_to_uyvy_bt601", fxlib::bgra_to_uyvy_bt601},
        {"rgba_to_uyvy_bt709", fxlib::rgba_to_uyvy_bt709},
        {"bgra_to_uyvy_over_black_bt709", fxlib::bgra_to_uyvy_over_black_bt709},
        {"rgba_to_uyvy_over_black_bt709", fxlib::rgba_to_uyvy_over_black_bt709},
        {"bgra_to_uyva_bt709", nullptr, fxlib::bgra_to_uyva_bt709},
        {"bgra_to_uyva_bt601", nullptr, fxlib::bgra_to_uyva_bt601},
        {"rgba_to_uyva_bt709", nullptr, fxlib::rgba_to_uyva_bt709},
        {"rgba_to_uyva_bt601", nullptr, fxlib::rgba_to_uyva_bt601},
    };
    for (const conversion& c : all)
        if (c.name == name) return &c;
    return nullptr;
}

}  // namespace

// The worked values of the conversions, block and tail side by side: n pixels
// of one colour, and the pair of UYVY bytes expected at pair k.
TEST(fxlib_rgb_to_uyvy_entries, worked_values)
{
    struct golden {
        const char* entry;
        std::array<uint8_t, 4> pixel;  // memory order
        int count;
        int pair;                      // which pair to check
        std::array<int, 4> want;
    };
    const std::array<uint8_t, 4> white{255, 255, 255, 255}, black{0, 0, 0, 255};
    const golden table[] = {
        {"bgra_to_uyvy_bt709", white, 2, 0, {127, 235, 128, 235}},
        {"bgra_to_uyvy_bt601", white, 8, 3, {127, 235, 128, 235}},
        {"rgba_to_uyva_bt709", black, 2, 0, {128, 16, 128, 16}},
        {"rgba_to_uyvy_bt709", {255, 0, 0, 255}, 2, 0, {102, 61, 239, 61}},
        {"bgra_to_uyva_bt709", {0, 0, 255, 255}, 8, 0, {102, 61, 239, 61}},
        {"rgba_to_uyva_bt601", {255, 0, 0, 255}, 2, 0, {90, 81, 239, 81}},
        {"rgba_to_uyva_bt709", {0, 0, 255, 255}, 2, 0, {239, 31, 118, 31}},
        {"bgra_to_uyva_bt601", {255, 0, 0, 255}, 10, 4, {239, 41, 110, 41}},
        {"bgra_to_uyvy_bt709", {0, 255, 255, 255}, 2, 0, {15, 219, 128 + (112 * 255 - 102 * 255) / 256, 219}},
        {"bgra_to_uyvy_bt709", {255, 255, 0, 255}, 8, 0, {128 + (112 * 255 - 87 * 255) / 256, 189, 16, 189}},
        {"bgra_to_uyvy_bt601", {0, 255, 255, 255}, 2, 0, {15, 209, 128 + (112 * 255 - 94 * 255) / 256, 209}},
        // Over black: white at alpha 255, 128 and 0, in a block and in a tail.
        {"bgra_to_uyvy_over_black_bt709", white, 8, 0, {127, 236, 128, 236}},
        {"rgba_to_uyvy_over_black_bt709", white, 10, 4, {127, 236, 128, 236}},
        {"bgra_to_uyvy_over_black_bt709", {255, 255, 255, 128}, 8, 2, {127, 126, 128, 126}},
        {"rgba_to_uyvy_over_black_bt709", {255, 255, 255, 128}, 2, 0, {127, 126, 128, 126}},
        {"rgba_to_uyvy_over_black_bt709", {200, 30, 90, 0}, 10, 4, {128, 16, 128, 16}},
        {"bgra_to_uyvy_over_black_bt709", {200, 30, 90, 0}, 8, 1, {128, 16, 128, 16}},
        // Ten opaque grey-100 pixels: luma 101 in the block, 102 in the tail.
        {"bgra_to_uyvy_over_black_bt709", {100, 100, 100, 255}, 10, 3, {127, 101, 128, 101}},
        {"bgra_to_uyvy_over_black_bt709", {100, 100, 100, 255}, 10, 4, {127, 102, 128, 102}},
        {"rgba_to_uyvy_over_black_bt709", {100, 100, 100, 255}, 10, 0, {127, 101, 128, 101}},
        {"rgba_to_uyvy_over_black_bt709", {100, 100, 100, 255}, 10, 4, {127, 102, 128, 102}},
        // White at alpha 1: U 128 in a block, 127 in the tail.
        {"rgba_to_uyvy_over_black_bt709", {255, 255, 255, 1}, 10, 0, {128, 16, 128, 16}},
        {"rgba_to_uyvy_over_black_bt709", {255, 255, 255, 1}, 10, 4, {127, 16, 128, 16}},
    };
    for (const golden& g : table) {
        const conversion* c = find(g.entry);
        ASSERT_NE(c, nullptr) << g.entry;
        const std::vector<int> got = row_of(*c, std::vector<std::array<uint8_t, 4>>(size_t(g.count), g.pixel));
        const std::vector<int> pair(got.begin() + 4 * g.pair, got.begin() + 4 * g.pair + 4);
        EXPECT_EQ(pair, std::vector<int>(g.want.begin(), g.want.end())) << g.entry << " count " << g.count;
    }
    // Red then blue: U from the red pixel, V from the blue one.
    EXPECT_EQ(row_of(*find("rgba_to_uyva_bt709"), {{255, 0, 0, 255}, {0, 0, 255, 255}}),
              (std::vector<int>{102, 61, 118, 31, 0xEE, 0xEE}));
}

TEST(fxlib_rgb_to_uyvy_entries, opaque_result)
{
    const uyva_entry entries[] = {fxlib::bgra_to_uyva_bt709, fxlib::rgba_to_uyva_bt601};
    struct shape {
        const char* what;
        int w, h, pad;          // pad: extra bytes per row of every plane (0: one run)
        int x, y, alpha;        // the one pixel whose alpha is set (x < 0: none)
        bool want;
    };
    const shape shapes[] = {
        {"all opaque, one run", 64, 64, 0, -1, 0, 0, true},
        {"254 in a block, one run", 64, 64, 0, 17, 40, 254, false},
        {"254 in a block, rows", 10, 3, 16, 3, 2, 254, false},
        {"254 in a tail pair, rows", 10, 3, 16, 9, 1, 254, false},
        {"254 in the tail of one run", 5, 2, 0, 1, 1, 254, false},
        {"0 on the unconverted odd last pixel", 9, 3, 16, 8, 1, 0, true},
        {"height 0", 16, 0, 16, -1, 0, 0, true},
        {"width 1, rows", 1, 4, 16, 0, 2, 0, true},
        {"one pixel", 1, 1, 0, 0, 0, 0, true},
    };
    for (uyva_entry f : entries) {
        for (const shape& s : shapes) {
            const int ss = 4 * s.w + s.pad, us = 2 * s.w + s.pad, as = s.w + s.pad;
            const int rows = s.h > 0 ? s.h : 1;
            std::vector<uint8_t> src(size_t(ss) * rows, 255), uyvy(size_t(us) * rows, 0xEE),
                alpha(size_t(as) * rows, 0xEE);
            if (s.x >= 0) src[size_t(s.y) * ss + 4 * s.x + 3] = uint8_t(s.alpha);
            bool opaque = !s.want;
            f(src.data(), ss, uyvy.data(), us, alpha.data(), as, s.w, s.h, &opaque);
            EXPECT_EQ(opaque, s.want) << s.what;
            if (s.w < 2 || s.h <= 0) {
                // Nothing converted: both planes untouched.
                EXPECT_EQ(uyvy, std::vector<uint8_t>(uyvy.size(), 0xEE)) << s.what;
                EXPECT_EQ(alpha, std::vector<uint8_t>(alpha.size(), 0xEE)) << s.what;
            } else if (s.x >= 0 && s.alpha == 254) {
                EXPECT_EQ(alpha[size_t(s.y) * as + s.x], 254) << s.what;
            }
        }
    }
}
