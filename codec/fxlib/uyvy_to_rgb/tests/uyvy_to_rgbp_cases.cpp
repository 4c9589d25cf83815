// UYVY to planar RGB as harness cases: both entries and the selector against
// the formulas, the approximate luma term on the 16-pixel blocks of each run
// and the exact one on its tail pairs.
#include "codec/fxlib/tests/kernel_cases.h"
#include "codec/fxlib/uyvy_to_rgb/uyvy_to_rgbp.h"

#include <string>

namespace fxlib_test {

namespace {

// Chroma weights in 64ths: 102 is about 1.59 per step of Cr. The green pair is subtracted in
// run_of, and blue's 128 serves both matrices, so it has no field.
struct factors {
    int red_cr, green_cb, green_cr;
};
const factors bt601{102, 25, 52};
const factors bt709{115, 14, 34};

uint8_t clamp6(int v)
{
    // Division truncates toward zero, so the negative side adds 63 first to get the floor: -65
    // gives -(128 / 64) = -2.
    const int q = v >= 0 ? v / 64 : -((-v + 63) / 64);
    return uint8_t(q < 0 ? 0 : q > 255 ? 255 : q);
}

void run_of(const factors& f, const uint8_t* s, uint8_t* r, uint8_t* g, uint8_t* b, int64_t count)
{
    const int64_t block_pixels = count / 16 * 16;
    for (int64_t i = 0; i + 1 < count; i += 2) {
        const uint8_t* p = s + 2 * i;
        const int cb = p[0] - 128, cr = p[2] - 128;
        for (int k = 0; k < 2; ++k) {
            const int y = p[1 + 2 * k], c = p[2 * k];
            // In a block the chroma byte beside Y (Cb for the first pixel, Cr for the second)
            // leaks into the luma. With BT.601, Y 81 and Cr 240, the second pixel's luma is 4802 +
            // 69, and red is 16295 / 64 = 254; in the tail it is 16226 / 64 = 253.
            const int l = 74 * y - 1192 + (i < block_pixels ? 74 * c / 256 : 0);
            r[i + k] = clamp6(l + f.red_cr * cr);
            g[i + k] = clamp6(l - (f.green_cb * cb + f.green_cr * cr));
            b[i + k] = clamp6(l + 128 * cb);
        }
    }
}

void reference(const factors& f, const planes& s, const planes& d, int w, int h)
{
    if (w <= 0 || h <= 0) return;
    // The split into blocks and tail belongs to the run, not the row: eight contiguous rows of 18
    // make 144 pixels with no tail, while padded rows each end in a tail pair.
    if (h == 1 || (d[0].stride == w && s[0].stride == 2 * w))
        return run_of(f, s[0].data, d[0].data, d[1].data, d[2].data, int64_t(w) * h);
    for (int y = 0; y < h; ++y) run_of(f, s[0].row(y), d[0].row(y), d[1].row(y), d[2].row(y), w);
}

using entry_fn = void (*)(const uint8_t*, int32_t, uint8_t*, uint8_t*, uint8_t*, int32_t, int32_t, int32_t);

kernel_case rgbp_case(std::string name, const factors& f, entry_fn entry)
{
    kernel_case c;
    c.name = std::move(name);
    c.sources = {full_plane(2)};
    c.destinations = {full_plane(1), full_plane(1), full_plane(1)};
    c.run = [entry](const planes& s, const planes& d, int w, int h) {
        entry(s[0].data, s[0].stride, d[0].data, d[1].data, d[2].data, d[0].stride, w, h);
    };
    // f is held by reference, so it must outlive the case; the two namespace constants do.
    c.reference = [&f](const planes& s, const planes& d, int w, int h) { reference(f, s, d, w, h); };
    return c;
}

}  // namespace

std::vector<kernel_case> uyvy_to_rgbp_cases()
{
    std::vector<kernel_case> list{rgbp_case("uyvy_to_rgbp_bt601", bt601, fxlib::uyvy_to_rgbp_bt601),
                                  rgbp_case("uyvy_to_rgbp_bt709", bt709, fxlib::uyvy_to_rgbp_bt709)};
    // The selector: 709 alone picks BT.709.
    for (int matrix : {709, 601, 0, -1, 710}) {
        // The null entry is never called, because run is replaced below before the case is listed.
        kernel_case c = rgbp_case("uyvy_to_rgbp matrix " + std::to_string(matrix), matrix == 709 ? bt709 : bt601,
                                  nullptr);
        c.run = [matrix](const planes& s, const planes& d, int w, int h) {
            fxlib::uyvy_to_rgbp(s[0].data, s[0].stride, d[0].data, d[1].data, d[2].data, d[0].stride, w, h, matrix);
        };
        c.widths = {0, 2, 17, 33};
        list.push_back(std::move(c));
    }
    return list;
}

}  // namespace fxlib_test
