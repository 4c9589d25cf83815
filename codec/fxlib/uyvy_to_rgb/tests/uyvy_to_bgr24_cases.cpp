// UYVY to 24-bit BGR as harness cases: both entries and the selector against
// the per-channel formula, with an odd last pixel of every run left alone.
#include "codec/fxlib/tests/kernel_cases.h"
#include "codec/fxlib/uyvy_to_rgb/uyvy_to_bgr24.h"

#include <string>

namespace fxlib_test {

namespace {

// Weights of one output channel in 256ths; k is a constant that channel() multiplies by 255 before
// the shared division.
struct coefficients {
    int y, u, v, k;
};
// B, G, R.
const coefficients bt601[3] = {{298, 517, 0, -277}, {298, -99, -207, 136}, {298, 0, 409, -223}};
// Blue weighs Y by 299, not 298, so a neutral input can come out uneven: Y 16, U 128, V 128 gives
// B 1, G 0, R 1.
const coefficients bt709[3] = {{299, 541, 0, -289}, {298, -54, -136, 77}, {298, 0, 459, -248}};

int channel(const coefficients& c, int y, int u, int v)
{
    // BT.601 red at Y 16, U 128, V 128: 4768 + 52352 - 56865 = 255, which is below 256 and so
    // gives 0.
    const int sum = c.y * y + c.u * u + c.v * v + c.k * 255;
    // Rounds down for negative sums too, where plain division would round towards zero.
    const int shifted = sum >= 0 ? sum / 256 : -((-sum + 255) / 256);
    return shifted < 0 ? 0 : shifted > 255 ? 255 : shifted;
}

void run_of(const coefficients (&m)[3], const uint8_t* src, uint8_t* dst, int64_t count)
{
    // A count of 9 converts pixels 0 to 7 and leaves pixel 8 untouched; counts below 2 write
    // nothing.
    for (int64_t i = 0; i + 1 < count; i += 2) {
        const uint8_t* p = src + 2 * i;
        // Both pixels share the U and V at p[0] and p[2]; their Y values are at p[1] and p[3].
        for (int side = 0; side < 2; ++side)
            for (int ch = 0; ch < 3; ++ch) dst[3 * (i + side) + ch] = uint8_t(channel(m[ch], p[1 + 2 * side], p[0], p[2]));
    }
}

void reference(const coefficients (&m)[3], const planes& s, const planes& d, int w, int h)
{
    if (w <= 0 || h <= 0) return;
    // A single row is one run whatever its strides. The count is 64-bit so that the product cannot
    // overflow int.
    if (h == 1 || (s[0].stride == 2 * w && d[0].stride == 3 * w)) return run_of(m, s[0].data, d[0].data, int64_t(w) * h);
    for (int r = 0; r < h; ++r) run_of(m, s[0].row(r), d[0].row(r), w);
}

// The matrix is held by reference in the returned case, so it must outlive it, as the namespace
// constants do. A null entry is accepted only if the caller replaces run before the case is used.
kernel_case bgr24_case(std::string name, const coefficients (&m)[3],
                       void (*entry)(const uint8_t*, int32_t, uint8_t*, int32_t, int32_t, int32_t))
{
    kernel_case c;
    c.name = std::move(name);
    c.sources = {full_plane(2)};
    c.destinations = {full_plane(3)};
    c.run = [entry](const planes& s, const planes& d, int w, int h) {
        entry(s[0].data, s[0].stride, d[0].data, d[0].stride, w, h);
    };
    c.reference = [&m](const planes& s, const planes& d, int w, int h) { reference(m, s, d, w, h); };
    return c;
}

}  // namespace

std::vector<kernel_case> uyvy_to_bgr24_cases()
{
    std::vector<kernel_case> list{bgr24_case("uyvy_to_bgr24_bt601", bt601, fxlib::uyvy_to_bgr24_bt601),
                                  bgr24_case("uyvy_to_bgr24_bt709", bt709, fxlib::uyvy_to_bgr24_bt709)};
    // The selector: 601 alone picks BT.601.
    for (int matrix : {601, 709, 0, -1, 602}) {
        kernel_case c = bgr24_case("uyvy_to_bgr24 matrix " + std::to_string(matrix), matrix == 601 ? bt601 : bt709,
                                   nullptr);
        // Replaces the run built around the null entry; matrix is captured by value because the
        // loop variable ends with each pass.
        c.run = [matrix](const planes& s, const planes& d, int w, int h) {
            fxlib::uyvy_to_bgr24(s[0].data, s[0].stride, d[0].data, d[0].stride, w, h, matrix);
        };
        // An empty picture, a lone pair, and two odd widths that end in an unpaired pixel.
        c.widths = {0, 2, 9, 33};
        list.push_back(std::move(c));
    }
    return list;
}

}  // namespace fxlib_test
