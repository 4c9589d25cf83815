// The RGB to UYVY and UYVA entries as harness cases: each against a scalar
// reference of the entry frame (one run or row by row, pairs, block and tail
// forms of the over-black weighting, the alpha plane and the opaque result).
#include "codec/fxlib/rgb_to_yuv/rgb_to_uyvy_entries.h"
#include "codec/fxlib/tests/kernel_cases.h"

#include <string>
#include <vector>

namespace fxlib_test {

namespace {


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

std::vector<kernel_case> rgb_to_uyvy_cases()
{
    std::vector<kernel_case> list;
    for (const conversion& c : conversions()) {
        kernel_case k;
        k.name = c.name;
        k.sources = {full_plane(4)};
        k.destinations = {full_plane(2)};
        if (c.uyva) k.destinations.push_back(full_plane(1));
        if (c.tested) {
            k.destinations.push_back(custom([](int) { return 1; }, [](int) { return 1; }));
            k.fill = nearly_opaque;
        }
        k.run = [c](const planes& s, const planes& d, int w, int h) { run(c, s, d, w, h); };
        k.reference = [c](const planes& s, const planes& d, int w, int h) { reference(c, s, d, w, h); };
        list.push_back(std::move(k));
    }
    return list;
}

}  // namespace fxlib_test
