// RGB to UYVY and UYVA entries: every entry against a scalar reference of the
// entry frame (one run or row by row, pairs, block and tail forms of the
// over-black weighting, the alpha plane and the opaque result) in the shared
// harness, then the worked values and the opaque results at their edges.
#include "codec/fxlib/rgb_to_yuv/rgb_to_uyvy_entries.h"

#include "codec/fxlib/tests/kernel_harness.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

namespace {

using fxlib_test::plane;
using fxlib_test::planes;

int floor_div(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

struct coefficients {
    int y[3], cb[3], cr[3];  // on R, G, B
};
const coefficients bt601{{33, 64, 13}, {-38, -75, 112}, {112, -94, -18}};
const coefficients bt709{{23, 79, 8}, {-26, -87, 112}, {112, -102, -10}};
const coefficients over_black{{23, 80, 8}, {-26, -87, 112}, {112, -102, -10}};

int dot(const int (&w)[3], int r, int g, int b) { return w[0] * r + w[1] * g + w[2] * b; }

using uyvy_entry = void (*)(const uint8_t*, int32_t, uint8_t*, int32_t, int32_t, int32_t);
using uyva_entry = void (*)(const uint8_t*, int32_t, uint8_t*, int32_t, uint8_t*, int32_t, int32_t, int32_t, bool*);

struct conversion {
    std::string name;
    bool blue_first;
    const coefficients* m;
    bool weighted;     // over black
    uyvy_entry uyvy = nullptr;
    uyva_entry uyva = nullptr;
    bool tested = false;  // uyva with a result pointer
};

// One run of count pixels: pairs from its first pixel, the over-black block
// form on the first 8 * floor(count / 8) pixels and the tail form after them.
// Returns false when a converted alpha byte is not 255.
bool reference_run(const conversion& c, const uint8_t* src, uint8_t* uyvy, uint8_t* alpha, int64_t count)
{
    const coefficients& m = *c.m;
    const int64_t block_pixels = count / 8 * 8;
    bool opaque = true;
    for (int64_t i = 0; i + 1 < count; i += 2) {
        int rgb[2][4];
        for (int k = 0; k < 2; ++k) {
            const uint8_t* p = src + 4 * (i + k);
            rgb[k][0] = c.blue_first ? p[2] : p[0];
            rgb[k][1] = p[1];
            rgb[k][2] = c.blue_first ? p[0] : p[2];
            rgb[k][3] = p[3];
        }
        uint8_t* q = uyvy + 2 * i;
        if (c.weighted && i >= block_pixels) {
            const int* p0 = rgb[0];
            const int* p1 = rgb[1];
            q[0] = uint8_t(128 + floor_div(dot(m.cb, p0[0], p0[1], p0[2]) * p0[3], 65536));
            q[1] = uint8_t(16 + floor_div(dot(m.y, p0[0], p0[1], p0[2]) * p0[3], 32768));
            q[2] = uint8_t(128 + floor_div(dot(m.cr, p1[0], p1[1], p1[2]) * p1[3], 65536));
            q[3] = uint8_t(16 + floor_div(dot(m.y, p1[0], p1[1], p1[2]) * p1[3], 32768));
            continue;
        }
        if (c.weighted)
            for (auto& p : rgb)
                for (int ch = 0; ch < 3; ++ch) p[ch] = p[ch] * p[3] / 256;
        q[0] = uint8_t(128 + floor_div(dot(m.cb, rgb[0][0], rgb[0][1], rgb[0][2]), 256));
        q[1] = uint8_t(16 + floor_div(dot(m.y, rgb[0][0], rgb[0][1], rgb[0][2]), 128));
        q[2] = uint8_t(128 + floor_div(dot(m.cr, rgb[1][0], rgb[1][1], rgb[1][2]), 256));
        q[3] = uint8_t(16 + floor_div(dot(m.y, rgb[1][0], rgb[1][1], rgb[1][2]), 128));
        if (alpha) {
            alpha[i] = uint8_t(rgb[0][3]);
            alpha[i + 1] = uint8_t(rgb[1][3]);
            opaque = opaque && rgb[0][3] == 255 && rgb[1][3] == 255;
        }
    }
    return opaque;
}

// The entry frame: nothing for an empty picture, one run when the picture has
// one row or every stride equals its row length, else one run per row.
void reference(const conversion& c, const planes& src, const planes& dst, int w, int h)
{
    const bool with_alpha = c.uyva != nullptr;
    bool opaque = true;
    if (w > 0 && h > 0) {
        const bool one_run = h == 1 || (src[0].stride == 4 * w && dst[0].stride == 2 * w &&
                                        (!with_alpha || dst[1].stride == w));
        const int runs = one_run ? 1 : h;
        const int64_t count = one_run ? int64_t(w) * h : w;
        for (int r = 0; r < runs; ++r)
            opaque = reference_run(c, src[0].row(r), dst[0].row(r), with_alpha ? dst[1].row(r) : nullptr, count) &&
                     opaque;
    }
    if (c.tested) dst[2].data[0] = opaque ? 1 : 0;
}

void run(const conversion& c, const planes& src, const planes& dst, int w, int h)
{
    if (c.uyvy) return c.uyvy(src[0].data, src[0].stride, dst[0].data, dst[0].stride, w, h);
    bool opaque = false;
    c.uyva(src[0].data, src[0].stride, dst[0].data, dst[0].stride, dst[1].data, dst[1].stride, w, h,
           c.tested ? &opaque : nullptr);
    if (c.tested) dst[2].data[0] = opaque ? 1 : 0;
}

// Every alpha 255 but, for two seeds in three, one 254 somewhere in the
// plane: in a block, in a tail pair, on an unconverted odd last pixel or in
// row padding.
void nearly_opaque(size_t, uint8_t* bytes, size_t size, uint32_t seed)
{
    fxlib_test::fill_random(bytes, size, seed);
    for (size_t i = 3; i < size; i += 4) bytes[i] = 255;
    if (size >= 4 && seed % 3 != 0) bytes[(size_t(seed) * 2654435761u % (size / 4)) * 4 + 3] = 254;
}

std::vector<conversion> conversions()
{
    std::vector<conversion> all{
        {"bgra_to_uyvy_bt709", true, &bt709, false, fxlib::bgra_to_uyvy_bt709},
        {"bgra_to_uyvy_bt601", true, &bt601, false, fxlib::bgra_to_uyvy_bt601},
        {"rgba_to_uyvy_bt709", false, &bt709, false, fxlib::rgba_to_uyvy_bt709},
        {"rgba_to_uyvy_bt601", false, &bt601, false, fxlib::rgba_to_uyvy_bt601},
        {"bgra_to_uyvy_over_black_bt709", true, &over_black, true, fxlib::bgra_to_uyvy_over_black_bt709},
        {"rgba_to_uyvy_over_black_bt709", false, &over_black, true, fxlib::rgba_to_uyvy_over_black_bt709},
    };
    const conversion uyva[] = {
        {"bgra_to_uyva_bt709", true, &bt709, false, nullptr, fxlib::bgra_to_uyva_bt709},
        {"bgra_to_uyva_bt709_alias", true, &bt709, false, nullptr, fxlib::bgra_to_uyva_bt709_alias},
        {"bgra_to_uyva_bt601", true, &bt601, false, nullptr, fxlib::bgra_to_uyva_bt601},
        {"rgba_to_uyva_bt709", false, &bt709, false, nullptr, fxlib::rgba_to_uyva_bt709},
        {"rgba_to_uyva_bt709_alias", false, &bt709, false, nullptr, fxlib::rgba_to_uyva_bt709_alias},
        {"rgba_to_uyva_bt601", false, &bt601, false, nullptr, fxlib::rgba_to_uyva_bt601},
    };
    for (conversion c : uyva) {
        all.push_back(c);
        c.name += " with opaque result";
        c.tested = true;
        all.push_back(c);
    }
    return all;
}

}  // namespace

TEST(fxlib_rgb_to_uyvy_entries, every_entry_matches_the_reference)
{
    for (const conversion& c : conversions()) {
        fxlib_test::kernel_case k;
        k.name = c.name;
        k.sources = {fxlib_test::full_plane(4)};
        k.destinations = {fxlib_test::full_plane(2)};
        if (c.uyva) k.destinations.push_back(fxlib_test::full_plane(1));
        if (c.tested) {
            k.destinations.push_back(fxlib_test::custom([](int) { return 1; }, [](int) { return 1; }));
            k.fill = nearly_opaque;
        }
        k.run = [c](const planes& s, const planes& d, int w, int h) { run(c, s, d, w, h); };
        k.reference = [c](const planes& s, const planes& d, int w, int h) { reference(c, s, d, w, h); };
        fxlib_test::run_kernel_case(k);
    }
}

namespace {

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
    static const std::vector<conversion> all = conversions();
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
