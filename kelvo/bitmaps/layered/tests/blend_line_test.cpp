/*
 * Tests the line kernels that blend_line hands out for a blend mode, by drawing short runs of
 * pixels and comparing the destination bytes. The expected numbers rest on one mixing rule: source
 * alpha, mask and opacity give a coverage, the weight w is coverage + 1, and a channel becomes
 * ((256 - w) * d + w * f) >> 8, with f the mode's blended value. Dissolve instead draws a pixel
 * whole or not at all, by a generator whose state outlives the call, so its test sets that state
 * first. Replace treats alpha as a fourth channel to mix.
 */
#include "kelvo/bitmaps/layered/blend_line.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace Kelvo::Bitmaps::layered {
namespace {

// Widens the bytes to int, in the order b, g, r, a, so that a failed comparison prints numbers and
// not characters.
std::array<int, 4> of(const pixel_bgra_u8& p) { return {p.b, p.g, p.r, p.a}; }
pixel_bgra_u8 grey(int v, int a = 255)
{
    const auto c = static_cast<std::uint8_t>(v);
    return {c, c, c, static_cast<std::uint8_t>(a)};
}

// An opaque source at full opacity without a mask mixes with weight 256, so
// the destination becomes the mode's blended value exactly.
TEST(BlendLine, BlendedValueOfEachChannelwiseMode)
{
    struct row {
        e_blend_mode mode;
        int d, s, f;
    };
    // Products are scaled by >> 8, not by / 255, so multiply of 255 and 255 gives 254 and screen
    // of 0 and 0 gives 255 - 254 = 1. Dodge and burn scale by 256: 50 * 256 / 100 = 128, and 255 -
    // 100 * 256 / 200 = 127. Divide scales by 255: 100 * 255 / 200 = 127. Rows with a zero
    // divisor, such as divide by 0 or dodge with 255, pin the fixed result expected there. Linear
    // light has the numbers of reflect: s * s / (255 - d) = 100 * 100 / 100 = 100.
    const row rows[] = {
        {blend_normal, 10, 200, 200},        {blend_pass_through, 10, 200, 200},
        {blend_darken, 10, 200, 10},         {blend_lighten, 10, 200, 200},
        {blend_multiply, 255, 255, 254},     {blend_multiply, 100, 200, 78},
        {blend_screen, 0, 0, 1},             {blend_screen, 255, 255, 255},
        {blend_overlay, 100, 200, 156},      {blend_overlay, 200, 100, 189},
        {blend_hard_light, 200, 100, 156},   {blend_hard_light, 100, 200, 189},
        {blend_soft_light, 100, 200, 133},   {blend_difference, 10, 200, 190},
        {blend_exclusion, 255, 255, 2},      {blend_color_dodge, 0, 255, 255},
        {blend_color_dodge, 100, 155, 255},  {blend_color_dodge, 50, 155, 128},
        {blend_color_burn, 200, 0, 0},       {blend_color_burn, 155, 200, 127},
        {blend_color_burn, 0, 100, 0},       {blend_linear_burn, 100, 200, 45},
        {blend_linear_burn, 10, 20, 0},      {blend_subtract, 100, 200, 45},
        {blend_linear_dodge, 100, 200, 255}, {blend_add, 100, 100, 200},
        {blend_vivid_light, 255, 10, 255},   {blend_vivid_light, 0, 0, 0},
        {blend_vivid_light, 100, 100, 64},   {blend_vivid_light, 10, 255, 255},
        {blend_linear_light, 155, 100, 100}, {blend_reflect, 155, 100, 100},
        {blend_linear_light, 255, 0, 255},   {blend_pin_light, 250, 100, 200},
        {blend_pin_light, 10, 200, 144},     {blend_hard_mix, 128, 128, 255},
        {blend_hard_mix, 127, 128, 0},       {blend_average, 3, 6, 4},
        {blend_glow, 100, 155, 100},         {blend_glow, 3, 255, 255},
        {blend_freeze, 100, 155, 155},       {blend_freeze, 10, 0, 0},
        {blend_freeze, 0, 200, 0},           {blend_heat, 155, 100, 155},
        {blend_heat, 200, 0, 0},             {blend_geometric_mean, 2, 8, 4},
        {blend_geometric_mean, 3, 5, 3},     {blend_geometric_mean, 255, 255, 255},
        {blend_negation, 200, 200, 110},     {blend_negation, 100, 50, 150},
        {blend_divide, 100, 200, 127},       {blend_divide, 100, 0, 255},
        {blend_divide, 0, 0, 255},           {blend_divide, 200, 100, 255},
    };
    for (const row& r : rows) {
        pixel_bgra_u8 d = grey(r.d);
        const pixel_bgra_u8 s = grey(r.s);
        blend_line(r.mode)(&d, &s, nullptr, 255, 1);
        EXPECT_EQ(of(d), (std::array<int, 4>{r.f, r.f, r.f, 255})) << "mode " << r.mode << " d " << r.d << " s " << r.s;
    }
}

TEST(BlendLine, HsvConversions)
{
    struct to_hsv {
        int b, g, r, h, s, v;
    };
    // Hue spans one turn in a byte, so green lies at 85, blue at 170 and magenta, five sixths of
    // the way round, at 213. Greys have no hue and black has no saturation either; both are
    // expected as 0.
    for (const to_hsv& c : {to_hsv{0, 0, 255, 0, 255, 255}, to_hsv{0, 255, 0, 85, 255, 255},
                            to_hsv{255, 0, 0, 170, 255, 255}, to_hsv{0, 0, 0, 0, 0, 0},
                            to_hsv{90, 90, 90, 0, 0, 90}, to_hsv{255, 0, 255, 213, 255, 255}}) {
        const hsv_u8 hsv = rgb_to_hsv(c.b, c.g, c.r);
        EXPECT_EQ((std::array<int, 3>{hsv.h, hsv.s, hsv.v}), (std::array<int, 3>{c.h, c.s, c.v}))
            << c.b << " " << c.g << " " << c.r;
    }
    struct to_rgb {
        int h, s, v, b, g, r;
    };
    // The numbers agree with hue * 6 split into sectors of 256: 85 * 6 = 256 + 254 leaves red at
    // 255 - 254 = 1, and 170 * 6 = 768 + 252 leaves green at 255 - 252 = 3. A round trip through
    // HSV is therefore not exact.
    for (const to_rgb& c : {to_rgb{85, 255, 255, 0, 255, 1}, to_rgb{170, 255, 255, 255, 3, 0},
                            to_rgb{0, 255, 255, 0, 0, 255}, to_rgb{40, 0, 77, 77, 77, 77},
                            to_rgb{85, 255, 128, 0, 128, 1}}) {
        // Starting at -1, outside the byte range, makes an output that was never written fail the
        // comparison.
        int b = -1, g = -1, r = -1;
        hsv_to_rgb(c.h, c.s, c.v, &b, &g, &r);
        EXPECT_EQ((std::array<int, 3>{b, g, r}), (std::array<int, 3>{c.b, c.g, c.r})) << c.h << " " << c.s;
    }
}

TEST(BlendLine, WholeColourModes)
{
    struct row {
        e_blend_mode mode;
        pixel_bgra_u8 d, s;
        std::array<int, 4> out;
    };
    // The darker and lighter rows agree with comparing the greatest channel, not a weighted
    // luminance. {10, 10, 200} and {200, 5, 5} tie at 200, and both modes then take the source;
    // raising red to 201 is enough for lighter to keep the destination.
    const row rows[] = {
        // Hue of pure green, saturation and value of a dark red: hue 85 is a
        // step short of a third of a turn, so a trace of red remains.
        {blend_hue, {0, 0, 128, 255}, {0, 255, 0, 255}, {0, 128, 1, 255}},
        // Hue and saturation of the source on a grey destination.
        {blend_color, {128, 128, 128, 255}, {0, 255, 0, 255}, {0, 128, 1, 255}},
        // A grey source has no saturation: the destination's value stays.
        {blend_saturation, {0, 0, 128, 255}, {50, 50, 50, 255}, {128, 128, 128, 255}},
        {blend_luminosity, {0, 0, 255, 255}, {100, 100, 100, 255}, {0, 0, 100, 255}},
        {blend_darker_color, {10, 10, 10, 255}, {5, 5, 200, 255}, {10, 10, 10, 255}},
        {blend_darker_color, {10, 10, 200, 255}, {200, 5, 5, 255}, {200, 5, 5, 255}},
        {blend_lighter_color, {10, 10, 10, 255}, {5, 5, 200, 255}, {5, 5, 200, 255}},
        {blend_lighter_color, {10, 10, 200, 255}, {200, 5, 5, 255}, {200, 5, 5, 255}},
        {blend_lighter_color, {10, 10, 201, 255}, {200, 5, 5, 255}, {10, 10, 201, 255}},
    };
    for (const row& r : rows) {
        pixel_bgra_u8 d = r.d;
        blend_line(r.mode)(&d, &r.s, nullptr, 255, 1);
        EXPECT_EQ(of(d), r.out) << "mode " << r.mode;
    }
}

// The four coverage forms and the shared mixing rule, through the normal kernel.
TEST(BlendLine, CoverageMaskAndOpacity)
{
    struct row {
        pixel_bgra_u8 d, s;
        int mask;  // -1: none
        int opacity;
        std::array<int, 4> out;
    };
    // In the first row coverage 254 gives w = 255, and (1 * 200 + 255 * 0) >> 8 is already 0.
    // Coverage 0 still has w = 1: over d = 200 a source of 0 gives (255 * 200) >> 8 = 199, while
    // 220 gives (255 * 200 + 220) >> 8 = 200.
    const row rows[] = {
        {grey(200, 0), grey(0), -1, 254, {0, 0, 0, 254}},
        {grey(200, 0), grey(0), -1, 255, {0, 0, 0, 255}},
        // A transparent source lowers a channel by one where f < d only.
        {grey(200, 77), grey(0, 0), -1, 255, {199, 199, 199, 77}},
        {grey(200, 77), grey(220, 0), -1, 255, {200, 200, 200, 77}},
        {grey(200, 0), grey(0), 255, 255, {0, 0, 0, 255}},
        {grey(200, 0), grey(0), 0, 255, {199, 199, 199, 0}},
        // ((255 + 1) * 128 * 129) >> 16 = 64: w 65.
        {grey(200, 0), grey(0), 128, 128, {149, 149, 149, 64}},
        // Half coverage over half alpha: (129 * 255) >> 8, and
        // 128 + 128 - ((128 * 128 + 255) >> 8).
        {grey(0, 128), grey(255, 128), -1, 255, {128, 128, 128, 192}},
    };
    for (const row& r : rows) {
        pixel_bgra_u8 d = r.d;
        // A null pointer means full coverage, which is not the same as a mask value of 0, so -1 is
        // turned into a null pointer below and the 0 stored here goes unread.
        const pixel_y_u8 m{static_cast<std::uint8_t>(r.mask < 0 ? 0 : r.mask)};
        blend_line(blend_normal)(&d, &r.s, r.mask < 0 ? nullptr : &m, r.opacity, 1);
        EXPECT_EQ(of(d), r.out) << "mask " << r.mask << " opacity " << r.opacity;
    }
}

TEST(BlendLine, CountOfZeroOrLessDrawsNothing)
{
    pixel_bgra_u8 d = grey(10);
    const pixel_bgra_u8 s = grey(200);
    // Covers the normal, dissolve and replace kernels, as each must handle the count itself. The
    // count is signed, and a negative one must not turn into a huge length.
    for (e_blend_mode mode : {blend_normal, blend_dissolve, blend_replace}) {
        blend_line(mode)(&d, &s, nullptr, 255, 0);
        blend_line(mode)(&d, &s, nullptr, 255, -3);
    }
    EXPECT_EQ(of(d), of(grey(10)));
}

TEST(BlendLine, DissolveFollowsTheProcessGenerator)
{
    // The state is shared by the whole process, so it is set here to make the result independent
    // of tests that ran before. A state of 0 makes the first byte 0, the one value that passes
    // against coverage 0.
    dissolve_state() = 0;
    // Fully transparent sources: only a generator byte of 0 draws.
    std::vector<pixel_bgra_u8> d(3, grey(10, 0));
    const std::vector<pixel_bgra_u8> s(3, pixel_bgra_u8{1, 2, 3, 0});
    blend_line(blend_dissolve)(d.data(), s.data(), nullptr, 255, 3);
    EXPECT_EQ(of(d[0]), (std::array<int, 4>{1, 2, 3, 255}));
    EXPECT_EQ(of(d[1]), of(grey(10, 0)));  // 1013904223 & 0xff = 95
    // The generator steps once per pixel, drawn or not: three pixels take three steps although the
    // second one was left alone.
    std::uint32_t state = 0;
    for (int i = 0; i < 3; ++i) state = state * 1664525u + 1013904223u;
    EXPECT_EQ(dissolve_state(), state);

    // The next run continues the sequence: an opaque source draws where the
    // low byte is at most its coverage.
    std::vector<pixel_bgra_u8> e(4, grey(10, 0));
    // Alpha 100 at opacity 255 gives coverage 100, so low bytes 0 to 100 draw, and a drawn pixel
    // gets alpha 255 and not 100.
    const std::vector<pixel_bgra_u8> t(4, pixel_bgra_u8{1, 2, 3, 100});
    blend_line(blend_dissolve)(e.data(), t.data(), nullptr, 255, 4);
    for (int i = 0; i < 4; ++i) {
        const bool draws = (state & 0xff) <= 100;
        EXPECT_EQ(of(e[i]), draws ? (std::array<int, 4>{1, 2, 3, 255}) : of(grey(10, 0))) << i;
        state = state * 1664525u + 1013904223u;
    }
}

TEST(BlendLine, ReplaceMixesAllFourBytes)
{
    // The alpha of 30 must be copied like a colour; were it used as coverage, the first result
    // would not equal s.
    const pixel_bgra_u8 s{200, 100, 0, 30};
    pixel_bgra_u8 d{0, 50, 255, 255};
    blend_line(blend_replace)(&d, &s, nullptr, 255, 1);
    EXPECT_EQ(of(d), of(s));

    d = {0, 50, 255, 255};
    blend_line(blend_replace)(&d, &s, nullptr, 128, 1);
    // Opacity 128 gives weight 129 for the source and 256 - 129 = 127 for the destination.
    auto at128 = [](int src, int dst) { return (129 * src + 127 * dst) >> 8; };
    EXPECT_EQ(of(d), (std::array<int, 4>{at128(200, 0), at128(100, 50), at128(0, 255), at128(30, 255)}));

    d = {0, 50, 255, 255};
    const pixel_y_u8 m{64};
    blend_line(blend_replace)(&d, &s, &m, 255, 1);
    // Mask 64 at opacity 255 gives weights 65 and 191. Terms with a zero factor are left out, such
    // as 191 * 0 for blue.
    EXPECT_EQ(of(d), (std::array<int, 4>{(65 * 200) >> 8, (65 * 100 + 191 * 50) >> 8, (191 * 255) >> 8,
                                         (65 * 30 + 191 * 255) >> 8}));
}

TEST(BlendLine, OutOfRangeModeDrawsNormally)
{
    // These compare the returned kernels themselves, not pixels: a mode outside the table, on
    // either side, must yield the normal kernel and not an out-of-bounds read.
    EXPECT_EQ(blend_line(static_cast<e_blend_mode>(99)), blend_line(blend_normal));
    EXPECT_EQ(blend_line(static_cast<e_blend_mode>(-1)), blend_line(blend_normal));
    EXPECT_EQ(blend_line(blend_pass_through), blend_line(blend_normal));
    EXPECT_EQ(blend_line(blend_reflect), blend_line(blend_linear_light));
}

}  // namespace
}  // namespace Kelvo::Bitmaps::layered
