// RGB to UYVY and UYVA row kernels: every variant against the pair rule
// (including the opaque test on opaque and nearly opaque rows, and the
// premultiply kernels's block and pair formulas), then the worked values.
#include "codec/fxlib/rgb_to_yuv/rgb_to_uyvy.h"

#include "codec/fxlib/rgb_to_yuv/tests/row_check.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <type_traits>
#include <vector>

namespace {

using row_check::floor_div;

struct coefficients {
    int y[3], cb[3], cr[3];  // on R, G, B
};
const coefficients bt601{{33, 64, 13}, {-38, -75, 112}, {112, -94, -18}};
const coefficients bt709{{23, 79, 8}, {-26, -87, 112}, {112, -102, -10}};
const coefficients bt709_weighted{{23, 80, 8}, {-26, -87, 112}, {112, -102, -10}};

enum class kind { plain, alpha_plane, opaque_test, premultiplied };

struct uyvy_set {
    std::string name;
    kind k;
    bool blue_first;
    const coefficients* m;
    row_check::row_run variants[4];  // aa, au, ua, uu; empty where the set has none
    bool reports_true = false;       // a set without test that returns true for every count
};

struct rgb {
    int r, g, b, a;
};

rgb pixel(const uyvy_set& s, const uint8_t* p)
{
    return s.blue_first ? rgb{p[2], p[1], p[0], p[3]} : rgb{p[0], p[1], p[2], p[3]};
}

int dot(const int (&w)[3], const rgb& c) { return w[0] * c.r + w[1] * c.g + w[2] * c.b; }

// The pair rule; for the premultiply kernels the block formula on the
// first 8 * floor(count / 8) pixels and the pair formula after them.
bool reference(const uyvy_set& s, const uint8_t* src, const std::vector<uint8_t*>& dst, int32_t count)
{
    if (count < 2) return s.reports_true;
    const coefficients& m = *s.m;
    const int32_t block_pixels = count / 8 * 8;
    bool opaque = true;
    for (int32_t i = 0; i + 1 < count; i += 2) {
        rgb p0 = pixel(s, src + 4 * i), p1 = pixel(s, src + 4 * i + 4);
        uint8_t* q = dst[0] + 2 * i;
        if (s.k == kind::premultiplied && i >= block_pixels) {
            q[0] = uint8_t(128 + floor_div(dot(m.cb, p0) * p0.a, 65536));
            q[1] = uint8_t(16 + floor_div(dot(m.y, p0) * p0.a, 32768));
            q[2] = uint8_t(128 + floor_div(dot(m.cr, p1) * p1.a, 65536));
            q[3] = uint8_t(16 + floor_div(dot(m.y, p1) * p1.a, 32768));
            continue;
        }
        if (s.k == kind::premultiplied) {
            for (rgb* p : {&p0, &p1}) {
                p->r = p->r * p->a / 256;
                p->g = p->g * p->a / 256;
                p->b = p->b * p->a / 256;
            }
        }
        q[0] = uint8_t(128 + floor_div(dot(m.cb, p0), 256));
        q[1] = uint8_t(16 + floor_div(dot(m.y, p0), 128));
        q[2] = uint8_t(128 + floor_div(dot(m.cr, p1), 256));
        q[3] = uint8_t(16 + floor_div(dot(m.y, p1), 128));
        if (s.k == kind::alpha_plane || s.k == kind::opaque_test) {
            dst[1][i] = uint8_t(p0.a);
            dst[1][i + 1] = uint8_t(p1.a);
            opaque = opaque && p0.a == 255 && p1.a == 255;
        }
    }
    return s.reports_true || (s.k == kind::opaque_test && opaque);
}

template <class F>
row_check::row_run with_alpha(F f)
{
    return [f](const uint8_t* src, const std::vector<uint8_t*>& dst, int32_t n) {
        if constexpr (std::is_same_v<decltype(f(src, dst[0], dst[1], n)), bool>) {
            return f(src, dst[0], dst[1], n);
        } else {
            f(src, dst[0], dst[1], n);
            return false;
        }
    };
}

row_check::row_run without_alpha(void (*f)(const uint8_t*, uint8_t*, int32_t))
{
    return [f](const uint8_t* src, const std::vector<uint8_t*>& dst, int32_t n) {
        f(src, dst[0], n);
        return false;
    };
}

#define UYVA_SET(name, k, blue_first, mat) UYVA_SET_OF(name, k, blue_first, mat, false)
#define UYVA_SET_OF(name, k, blue_first, mat, reports_true)                                                       \
    uyvy_set                                                                                                        \
    {                                                                                                               \
        #name, k, blue_first, &mat,                                                                                 \
            {with_alpha(fxlib::name##_aa), with_alpha(fxlib::name##_au), with_alpha(fxlib::name##_ua),              \
             with_alpha(fxlib::name##_uu)},                                                                         \
            reports_true                                                                                            \
    }
#define UYVY_SET(name, blue_first, mat) UYVY_SET_OF(name, kind::plain, blue_first, mat)
#define UYVY_SET_OF(name, k, blue_first, mat)                                                                      \
    uyvy_set                                                                                                        \
    {                                                                                                               \
        #name, k, blue_first, &mat,                                                                       \
            {without_alpha(fxlib::name##_aa), without_alpha(fxlib::name##_au), without_alpha(fxlib::name##_ua),    \
             without_alpha(fxlib::name##_uu)}                                                                       \
    }

const std::vector<uyvy_set>& sets()
{
    static const std::vector<uyvy_set> all{
        UYVA_SET(rgba_to_uyva_bt709, kind::alpha_plane, false, bt709),
        UYVA_SET(rgba_to_uyva_opaque_test_bt709, kind::opaque_test, false, bt709),
        UYVA_SET(rgba_to_uyva_bt601, kind::alpha_plane, false, bt601),
        UYVA_SET(rgba_to_uyva_opaque_test_bt601, kind::opaque_test, false, bt601),
        UYVA_SET(bgra_to_uyva_opaque_test_bt709, kind::opaque_test, true, bt709),
        UYVA_SET(bgra_to_uyva_opaque_test_bt601, kind::opaque_test, true, bt601),
        UYVA_SET_OF(bgra_to_uyva_bt709, kind::alpha_plane, true, bt709, true),
        UYVA_SET_OF(bgra_to_uyva_bt601, kind::alpha_plane, true, bt601, true),
        UYVY_SET(rgba_to_uyvy_bt709, false, bt709),
        UYVY_SET(rgba_to_uyvy_bt601, false, bt601),
        UYVY_SET(bgra_to_uyvy_bt709, true, bt709),
        UYVY_SET(bgra_to_uyvy_bt601, true, bt601),
        UYVY_SET_OF(rgba_to_uyvy_premultiply_bt709, kind::premultiplied, false, bt709_weighted),
        UYVY_SET_OF(bgra_to_uyvy_premultiply_bt709, kind::premultiplied, true, bt709_weighted),
    };
    return all;
}

// Sources for the opaque test: every alpha 255, then one of them 254 at a
// position chosen from the seed (which may be the unconverted odd last pixel).
void opaque_fill(uint8_t* src, size_t bytes, int32_t count, uint32_t seed)
{
    fxlib_test::fill_random(src, bytes, seed);
    for (size_t i = 3; i < bytes; i += 4) src[i] = 255;
    if (count > 0 && seed % 3 != 0) src[4 * (seed % uint32_t(count)) + 3] = 254;
}

void opaque_except_odd_last(uint8_t* src, size_t bytes, int32_t count, uint32_t seed)
{
    fxlib_test::fill_random(src, bytes, seed);
    for (size_t i = 3; i < bytes; i += 4) src[i] = 255;
    if (count > 0 && count % 2 == 1) src[4 * (count - 1) + 3] = 0;
}

}  // namespace

TEST(fxlib_rgb_to_uyvy, row_kernels_match_the_reference)
{
    const char* suffix[4] = {"_aa", "_au", "_ua", "_uu"};
    for (const uyvy_set& s : sets()) {
        const bool alpha = s.k == kind::alpha_plane || s.k == kind::opaque_test;
        std::vector<row_check::row_fill> fills{row_check::random_fill};
        if (s.k == kind::opaque_test) {
            fills.push_back(opaque_fill);
            fills.push_back(opaque_except_odd_last);
        }
        for (int v = 0; v < 4; ++v) {
            if (!s.variants[v]) continue;
            for (const row_check::row_fill& fill : fills) {
                row_check::row_case c;
                c.name = s.name + suffix[v];
                c.destination_bytes = alpha ? std::vector<int>{2, 1} : std::vector<int>{2};
                c.source_aligned = v < 2;
                c.destination_aligned = {v == 0 || v == 2, false};
                c.run = s.variants[v];
                c.reference = [&s](const uint8_t* src, const std::vector<uint8_t*>& dst, int32_t n) {
                    return reference(s, src, dst, n);
                };
                c.fill = fill;
                row_check::run_row_case(c);
            }
        }
    }
}

namespace {

// Converts the given pixels (R, G, B, A) through a kernel taking bytes in
// R, G, B, A order and returns the UYVY bytes.
template <class F>
std::vector<int> uyvy_of(F f, const std::vector<std::array<uint8_t, 4>>& px)
{
    std::vector<uint8_t> src, dst(px.size() * 2 + 2, 0xEE), alpha(px.size() + 1, 0xEE);
    for (const auto& p : px) src.insert(src.end(), p.begin(), p.end());
    const int32_t n = int32_t(px.size());
    if constexpr (std::is_invocable_v<F, const uint8_t*, uint8_t*, int32_t>) f(src.data(), dst.data(), n);
    else f(src.data(), dst.data(), alpha.data(), n);
    return std::vector<int>(dst.begin(), dst.end());
}

}  // namespace

TEST(fxlib_rgb_to_uyvy, worked_values)
{
    const std::array<uint8_t, 4> white{255, 255, 255, 255}, black{0, 0, 0, 0}, red{255, 0, 0, 255},
        blue{0, 0, 255, 255};
    // White and black in every straight set, in a block and in a pair.
    for (int n : {2, 8}) {
        std::vector<std::array<uint8_t, 4>> whites(size_t(n), white), blacks(size_t(n), black);
        std::vector<int> want_white, want_black;
        for (int k = 0; k < n / 2; ++k) {
            want_white.insert(want_white.end(), {127, 235, 128, 235});
            want_black.insert(want_black.end(), {128, 16, 128, 16});
        }
        want_white.insert(want_white.end(), {0xEE, 0xEE});
        want_black.insert(want_black.end(), {0xEE, 0xEE});
        EXPECT_EQ(uyvy_of(fxlib::rgba_to_uyvy_bt709_uu, whites), want_white);
        EXPECT_EQ(uyvy_of(fxlib::rgba_to_uyvy_bt601_uu, whites), want_white);
        EXPECT_EQ(uyvy_of(fxlib::rgba_to_uyva_bt709_uu, whites), want_white);
        EXPECT_EQ(uyvy_of(fxlib::rgba_to_uyva_opaque_test_bt601_uu, whites), want_white);
        EXPECT_EQ(uyvy_of(fxlib::rgba_to_uyvy_bt709_uu, blacks), want_black);
        EXPECT_EQ(uyvy_of(fxlib::rgba_to_uyvy_premultiply_bt709_uu, blacks), want_black);
    }
    // Red then blue: U from the red pixel, V from the blue one.
    EXPECT_EQ(uyvy_of(fxlib::rgba_to_uyvy_bt709_uu, {red, blue}), (std::vector<int>{102, 61, 118, 31, 0xEE, 0xEE}));
    EXPECT_EQ(uyvy_of(fxlib::rgba_to_uyvy_bt601_uu, {red, blue}), (std::vector<int>{90, 81, 110, 41, 0xEE, 0xEE}));
    EXPECT_EQ(uyvy_of(fxlib::bgra_to_uyvy_bt601_uu, {{0, 0, 255, 255}, {255, 0, 0, 255}}),
              (std::vector<int>{90, 81, 110, 41, 0xEE, 0xEE}));

    // Opaque test: a single pixel converts nothing and is not opaque.
    uint8_t one[4] = {255, 255, 255, 255}, uyvy[2] = {1, 2}, a[1] = {3};
    EXPECT_FALSE(fxlib::rgba_to_uyva_opaque_test_bt709_uu(one, uyvy, a, 1));
    EXPECT_EQ(uyvy[0], 1);
    EXPECT_EQ(a[0], 3);
}

TEST(fxlib_rgb_to_uyvy, premultiplied_block_and_pair_formulas)
{
    auto row = [](std::array<uint8_t, 4> p, int n) { return std::vector<std::array<uint8_t, 4>>(size_t(n), p); };
    auto pair_at = [](const std::vector<int>& v, int k) {
        return std::vector<int>(v.begin() + 4 * k, v.begin() + 4 * k + 4);
    };
    const auto f = fxlib::rgba_to_uyvy_premultiply_bt709_uu;
    for (int n : {2, 10}) {
        // Half-transparent white: colour 127 in the block, the same bytes in the pair step.
        const std::vector<int> half = uyvy_of(f, row({255, 255, 255, 128}, n));
        for (int k = 0; k < n / 2; ++k) EXPECT_EQ(pair_at(half, k), (std::vector<int>{127, 126, 128, 126})) << n;
        // Opaque white reaches luma 236 both ways; alpha 0 is black whatever the colour.
        const std::vector<int> opaque = uyvy_of(f, row({255, 255, 255, 255}, n));
        for (int k = 0; k < n / 2; ++k) EXPECT_EQ(pair_at(opaque, k), (std::vector<int>{127, 236, 128, 236})) << n;
        const std::vector<int> clear = uyvy_of(f, row({200, 30, 90, 0}, n));
        for (int k = 0; k < n / 2; ++k) EXPECT_EQ(pair_at(clear, k), (std::vector<int>{128, 16, 128, 16})) << n;
    }
    // Where the two forms differ: white at alpha 1 gives U 128 in a block, 127 in a pair.
    const std::vector<int> faint = uyvy_of(f, row({255, 255, 255, 1}, 10));
    EXPECT_EQ(faint[0], 128);
    EXPECT_EQ(faint[16], 127);
    // Grey 100, opaque: luma 101 in the block, 102 in the trailing pair.
    const std::vector<int> grey = uyvy_of(f, row({100, 100, 100, 255}, 10));
    for (int k = 0; k < 4; ++k) EXPECT_EQ(pair_at(grey, k), (std::vector<int>{127, 101, 128, 101}));
    EXPECT_EQ(pair_at(grey, 4), (std::vector<int>{127, 102, 128, 102}));
    // Each pixel weighted by its own alpha inside one block.
    std::vector<std::array<uint8_t, 4>> mixed = row({255, 255, 255, 255}, 8);
    mixed[1][3] = 0;
    const std::vector<int> m = uyvy_of(f, mixed);
    EXPECT_EQ(pair_at(m, 0), (std::vector<int>{127, 236, 128, 16}));
}
