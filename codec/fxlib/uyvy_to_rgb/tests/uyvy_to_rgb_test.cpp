// UYVY with and without an alpha plane to 4-byte RGB: every entry, selector
// and row kernel against a reference written from the formulas (both forms
// and the run or row-by-row walk), the worked values, equal at both pixel
// positions of the 8-pixel step and in the pair step, and the odd-width
// picture whose rows lie back to back.
#include "codec/fxlib/alpha/tests/row_variant_case.h"
#include "codec/fxlib/tests/kernel_harness.h"
#include "codec/fxlib/uyvy_to_rgb/uyva_to_rgb.h"
#include "codec/fxlib/uyvy_to_rgb/uyvy_to_rgb.h"
#include "codec/fxlib/yuv_to_rgb/tests/rgb_reference.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

using namespace fxlib_test;

namespace {

// ---- reference ----------------------------------------------------------

// One run of n pixels, each from its own Y and its pair's Cb and Cr; an odd
// last pixel is left.
void reference_run(const uint8_t* picture, const uint8_t* alpha, uint8_t* out, int64_t n, bool bt601, bool bgra)
{
    if (n < 2) return;
    const int kr = bt601 ? 102 : 115, gu = bt601 ? 25 : 14, gv = bt601 ? 52 : 34;
    for (int64_t x = 0; x < n / 2 * 2; ++x) {
        const uint8_t* pair = picture + 4 * (x / 2);
        const int y = picture[2 * x + 1];
        const int u = pair[0] - 128, v = pair[2] - 128;
        const int luma = 74 * y - 1192;
        const rgb_ref::rgb colour{rgb_ref::clamp255(rgb_ref::floor_div64(luma + kr * v)),
                                  rgb_ref::clamp255(rgb_ref::floor_div64(luma - gu * u - gv * v)),
                                  rgb_ref::clamp255(rgb_ref::floor_div64(luma + 128 * u))};
        rgb_ref::put(out + 4 * x, colour, bgra, alpha ? alpha[x] : 255);
    }
}

// The entries' walk: one run for a single row, or for an even width whose
// planes all lie back to back; otherwise row by row.
void reference_picture(const planes& s, const planes& d, int w, int h, bool bt601, bool bgra)
{
    if (w <= 0 || h <= 0) return;
    const bool with_alpha = s.size() > 1;
    const bool tight = s[0].stride == 2 * w && (!with_alpha || s[1].stride == w) && d[0].stride == 4 * w;
    if (h == 1 || (tight && w % 2 == 0)) {
        reference_run(s[0].data, with_alpha ? s[1].data : nullptr, d[0].data, int64_t(w) * h, bt601, bgra);
        return;
    }
    for (int r = 0; r < h; ++r)
        reference_run(s[0].row(r), with_alpha ? s[1].row(r) : nullptr, d[0].row(r), w, bt601, bgra);
}

// ---- the members --------------------------------------------------------

using uyva_entry = void (*)(const uint8_t*, int32_t, const uint8_t*, int32_t, uint8_t*, int32_t, int32_t, int32_t);
using uyva_selector = void (*)(const uint8_t*, int32_t, const uint8_t*, int32_t, uint8_t*, int32_t, int32_t, int32_t,
                               int32_t);
using uyvy_entry = void (*)(const uint8_t*, int32_t, uint8_t*, int32_t, int32_t, int32_t);
using uyvy_selector = void (*)(const uint8_t*, int32_t, uint8_t*, int32_t, int32_t, int32_t, int32_t);
using uyva_row = void (*)(const uint8_t*, const uint8_t*, uint8_t*, int32_t);
using uyvy_row = void (*)(const uint8_t*, uint8_t*, int32_t);

struct entry {
    std::string name;
    bool alpha;
    bool bt601;
    bool bgra;
    std::function<void(const planes&, const planes&, int, int)> run;
};

entry of(std::string name, bool bt601, bool bgra, uyva_entry f)
{
    return {std::move(name), true, bt601, bgra, [f](const planes& s, const planes& d, int w, int h) {
                f(s[0].data, s[0].stride, s[1].data, s[1].stride, d[0].data, d[0].stride, w, h);
            }};
}

entry of(std::string name, bool bt601, bool bgra, uyvy_entry f)
{
    return {std::move(name), false, bt601, bgra, [f](const planes& s, const planes& d, int w, int h) {
                f(s[0].data, s[0].stride, d[0].data, d[0].stride, w, h);
            }};
}

entry of(std::string name, int matrix, bool bgra, uyva_selector f)
{
    return {name + " matrix " + std::to_string(matrix), true, matrix == 601, bgra,
            [f, matrix](const planes& s, const planes& d, int w, int h) {
                f(s[0].data, s[0].stride, s[1].data, s[1].stride, d[0].data, d[0].stride, w, h, matrix);
            }};
}

entry of(std::string name, int matrix, bool bgra, uyvy_selector f)
{
    return {name + " matrix " + std::to_string(matrix), false, matrix == 601, bgra,
            [f, matrix](const planes& s, const planes& d, int w, int h) {
                f(s[0].data, s[0].stride, d[0].data, d[0].stride, w, h, matrix);
            }};
}

const std::vector<entry>& entries()
{
    static const std::vector<entry> list{
        of("uyva_to_bgra_bt709", false, true, fxlib::uyva_to_bgra_bt709),
        of("uyva_to_bgra_bt601", true, true, fxlib::uyva_to_bgra_bt601),
        of("uyva_to_rgba_bt709", false, false, fxlib::uyva_to_rgba_bt709),
        of("uyva_to_rgba_bt601", true, false, fxlib::uyva_to_rgba_bt601),
        of("uyvy_to_bgra_bt709", false, true, fxlib::uyvy_to_bgra_bt709),
        of("uyvy_to_bgra_bt601", true, true, fxlib::uyvy_to_bgra_bt601),
        of("uyvy_to_rgba_bt709", false, false, fxlib::uyvy_to_rgba_bt709),
        of("uyvy_to_rgba_bt601", true, false, fxlib::uyvy_to_rgba_bt601),
        of("uyvy_to_bgrx_bt709", false, true, fxlib::uyvy_to_bgrx_bt709),
        of("uyvy_to_bgrx_bt601", true, true, fxlib::uyvy_to_bgrx_bt601),
        of("uyvy_to_rgbx_bt709", false, false, fxlib::uyvy_to_rgbx_bt709),
        of("uyvy_to_rgbx_bt601", true, false, fxlib::uyvy_to_rgbx_bt601),
    };
    return list;
}

std::vector<entry> selectors()
{
    std::vector<entry> list;
    for (int matrix : {601, 709, 0, -1, 602}) {
        list.push_back(of("uyva_to_bgra", matrix, true, fxlib::uyva_to_bgra));
        list.push_back(of("uyva_to_rgba", matrix, false, fxlib::uyva_to_rgba));
        list.push_back(of("uyvy_to_bgra", matrix, true, fxlib::uyvy_to_bgra));
        list.push_back(of("uyvy_to_rgba", matrix, false, fxlib::uyvy_to_rgba));
        list.push_back(of("uyvy_to_bgrx", matrix, true, fxlib::uyvy_to_bgrx));
        list.push_back(of("uyvy_to_rgbx", matrix, false, fxlib::uyvy_to_rgbx));
    }
    // The decoders call the selectors without a matrix: BT.709.
    list.push_back({"uyva_to_bgra default", true, false, true, [](const planes& s, const planes& d, int w, int h) {
                        fxlib::uyva_to_bgra(s[0].data, s[0].stride, s[1].data, s[1].stride, d[0].data, d[0].stride,
                                            w, h);
                    }});
    list.push_back({"uyva_to_rgba default", true, false, false, [](const planes& s, const planes& d, int w, int h) {
                        fxlib::uyva_to_rgba(s[0].data, s[0].stride, s[1].data, s[1].stride, d[0].data, d[0].stride,
                                            w, h);
                    }});
    list.push_back({"uyvy_to_bgrx default", false, false, true, [](const planes& s, const planes& d, int w, int h) {
                        fxlib::uyvy_to_bgrx(s[0].data, s[0].stride, d[0].data, d[0].stride, w, h);
                    }});
    list.push_back({"uyvy_to_rgbx default", false, false, false, [](const planes& s, const planes& d, int w, int h) {
                        fxlib::uyvy_to_rgbx(s[0].data, s[0].stride, d[0].data, d[0].stride, w, h);
                    }});
    return list;
}

kernel_case harness_case(const entry& e)
{
    kernel_case c;
    c.name = e.name;
    c.sources = {full_plane(2)};
    if (e.alpha) c.sources.push_back(full_plane(1));
    c.destinations = {full_plane(4)};
    c.run = e.run;
    const bool bt601 = e.bt601, bgra = e.bgra;
    c.reference = [=](const planes& s, const planes& d, int w, int h) { reference_picture(s, d, w, h, bt601, bgra); };
    return c;
}

struct row_set {
    std::string name;
    bool bt601;
    bool bgra;
    uyva_row with_alpha[4];
    uyvy_row opaque[4];
};

const std::vector<row_set>& row_sets()
{
    using namespace fxlib;
    static const std::vector<row_set> list{
        {"uyva_to_bgra_bt709", false, true,
         {uyva_to_bgra_bt709_aa, uyva_to_bgra_bt709_au, uyva_to_bgra_bt709_ua, uyva_to_bgra_bt709_uu}, {}},
        {"uyva_to_bgra_bt601", true, true,
         {uyva_to_bgra_bt601_aa, uyva_to_bgra_bt601_au, uyva_to_bgra_bt601_ua, uyva_to_bgra_bt601_uu}, {}},
        {"uyva_to_rgba_bt709", false, false,
         {uyva_to_rgba_bt709_aa, uyva_to_rgba_bt709_au, uyva_to_rgba_bt709_ua, uyva_to_rgba_bt709_uu}, {}},
        {"uyva_to_rgba_bt601", true, false,
         {uyva_to_rgba_bt601_aa, uyva_to_rgba_bt601_au, uyva_to_rgba_bt601_ua, uyva_to_rgba_bt601_uu}, {}},
        {"uyvy_to_bgra_bt709", false, true, {},
         {uyvy_to_bgra_bt709_aa, uyvy_to_bgra_bt709_au, uyvy_to_bgra_bt709_ua, uyvy_to_bgra_bt709_uu}},
        {"uyvy_to_bgra_bt601", true, true, {},
         {uyvy_to_bgra_bt601_aa, uyvy_to_bgra_bt601_au, uyvy_to_bgra_bt601_ua, uyvy_to_bgra_bt601_uu}},
        {"uyvy_to_rgba_bt709", false, false, {},
         {uyvy_to_rgba_bt709_aa, uyvy_to_rgba_bt709_au, uyvy_to_rgba_bt709_ua, uyvy_to_rgba_bt709_uu}},
        {"uyvy_to_rgba_bt601", true, false, {},
         {uyvy_to_rgba_bt601_aa, uyvy_to_rgba_bt601_au, uyvy_to_rgba_bt601_ua, uyvy_to_rgba_bt601_uu}},
    };
    return list;
}

// One call of row kernel variant v of a set.
void run_row(const row_set& set, int v, const uint8_t* picture, const uint8_t* alpha, uint8_t* out, int32_t count)
{
    if (set.with_alpha[0]) set.with_alpha[v](picture, alpha, out, count);
    else set.opaque[v](picture, out, count);
}

struct rgb3 {
    int r, g, b;
};

}  // namespace

// Every entry over every width, height, stride shape, offset and instruction
// set. Tight strides with an even width take the one run, so only the last
// pixels of the picture take the pair step; everywhere else every row ends in
// its own pair step and leaves its odd last pixel as it was.
TEST(uyvy_to_rgb, every_entry_matches_the_reference)
{
    for (const entry& e : entries()) {
        SCOPED_TRACE(e.name);
        run_kernel_case(harness_case(e));
    }
}

// 601 picks BT.601; 709, 0, -1, 602 and a missing matrix BT.709.
TEST(uyvy_to_rgb, selectors_pick_the_matrix)
{
    for (const entry& e : selectors()) {
        SCOPED_TRACE(e.name);
        kernel_case c = harness_case(e);
        c.widths = {9, 33};
        c.heights = {1, 2};
        run_kernel_case(c);
    }
}

// Each of the four alignment variants of every row kernel set, for counts 0
// to 40 and a long run; all four write the same bytes.
TEST(uyvy_to_rgb, row_kernels_match_the_reference)
{
    for (const row_set& set : row_sets()) {
        kernel_case base;
        base.name = set.name;
        const bool alpha = set.with_alpha[0] != nullptr;
        base.sources = {full_plane(2)};
        if (alpha) base.sources.push_back(full_plane(1));
        base.destinations = {full_plane(4)};
        const bool bt601 = set.bt601, bgra = set.bgra;
        base.reference = [=](const planes& s, const planes& d, int w, int) {
            reference_run(s[0].data, alpha ? s[1].data : nullptr, d[0].data, w, bt601, bgra);
        };
        for (int v = 0; v < 4; ++v)
            run_kernel_case(
                row_variant_case(base, v, [&set, alpha](int variant, const planes& s, const planes& d, int n) {
                    run_row(set, variant, s[0].data, alpha ? s[1].data : nullptr, d[0].data, n);
                }));
    }
}

// The worked values: a run of 10 equal pairs, so that pixels 0 to 7 take
// the 8-pixel step (even pixels with Cb, odd ones with Cr before their Y)
// and pixels 8 and 9 the pair step; all ten must come out the same.
TEST(uyvy_to_rgb, worked_values_in_both_steps)
{
    struct worked {
        uint8_t y, cb, cr;
        bool bt601;
        rgb3 expected;
    };
    const worked table[] = {
        {235, 128, 128, false, {253, 253, 253}},
        {235, 128, 128, true, {253, 253, 253}},
        {16, 128, 128, true, {0, 0, 0}},
        {126, 128, 128, false, {127, 127, 127}},
        {130, 128, 128, false, {131, 131, 131}},
        {255, 128, 128, true, {255, 255, 255}},
        {41, 240, 110, true, {0, 0, 252}},
        {255, 255, 128, false, {255, 248, 255}},
        {255, 255, 128, true, {255, 226, 255}},
        {81, 90, 240, true, {253, 0, 0}},
        {81, 90, 240, false, {255, 23, 0}},
        {255, 255, 255, false, {255, 180, 255}},
        {255, 255, 255, true, {255, 123, 255}},
    };
    for (const row_set& set : row_sets()) {
        for (const worked& w : table) {
            if (w.bt601 != set.bt601) continue;
            uint8_t picture[20], alpha[10], out[40];
            for (int k = 0; k < 5; ++k) {
                picture[4 * k] = w.cb;
                picture[4 * k + 1] = w.y;
                picture[4 * k + 2] = w.cr;
                picture[4 * k + 3] = w.y;
            }
            for (int x = 0; x < 10; ++x) alpha[x] = uint8_t(x * 25);  // alpha 0 included
            std::memset(out, 0x5A, sizeof out);
            run_row(set, 3, picture, alpha, out, 10);
            const bool with_alpha = set.with_alpha[0] != nullptr;
            for (int x = 0; x < 10; ++x) {
                const rgb3 c = w.expected;
                const uint8_t* p = out + 4 * x;
                const int r = set.bgra ? p[2] : p[0], b = set.bgra ? p[0] : p[2];
                EXPECT_EQ(c.r, r) << set.name << " Y " << int(w.y) << " pixel " << x;
                EXPECT_EQ(c.g, p[1]) << set.name << " Y " << int(w.y) << " pixel " << x;
                EXPECT_EQ(c.b, b) << set.name << " Y " << int(w.y) << " pixel " << x;
                EXPECT_EQ(with_alpha ? alpha[x] : 255, p[3]) << set.name << " pixel " << x;
            }
        }
    }
}

// An odd-width picture whose planes lie back to back: every row starts with
// its own Cb, so each row must convert by itself. As one run, the second row
// would start in the middle of a pair, with Cb and Cr exchanged.
TEST(uyvy_to_rgb, odd_width_tight_picture_converts_row_by_row)
{
    constexpr int w = 9, h = 2;
    uint8_t row_bytes[2 * w];
    for (int k = 0; k < w / 2; ++k) {
        row_bytes[4 * k] = 240;      // Cb: strong blue
        row_bytes[4 * k + 1] = 100;
        row_bytes[4 * k + 2] = 16;   // Cr: little red
        row_bytes[4 * k + 3] = 100;
    }
    row_bytes[2 * w - 2] = 240;  // the odd last pixel: Cb and Y, no Cr
    row_bytes[2 * w - 1] = 100;
    std::vector<uint8_t> picture(2 * w * h), alpha(w * h, 200);
    for (int r = 0; r < h; ++r) std::memcpy(&picture[size_t(2 * w * r)], row_bytes, sizeof row_bytes);
    for (const entry& e : entries()) {
        std::vector<uint8_t> out(4 * w * h, 0x5A);
        const planes s{{picture.data(), 2 * w}, {alpha.data(), w}};
        const planes d{{out.data(), 4 * w}};
        e.run(e.alpha ? s : planes{s[0]}, d, w, h);
        for (int x = 0; x < w - 1; ++x)
            EXPECT_EQ(0, std::memcmp(&out[size_t(4 * x)], &out[size_t(4 * (w + x))], 4)) << e.name << " pixel " << x;
        for (int r = 0; r < h; ++r)
            EXPECT_EQ(0x5A, out[size_t(4 * (w * r + w - 1))]) << e.name << " row " << r << " odd last pixel";
    }
}
