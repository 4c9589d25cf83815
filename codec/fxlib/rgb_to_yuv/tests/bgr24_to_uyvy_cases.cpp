// BGR24 to UYVY as a harness case, against the per-pixel formulas with an odd
// last pixel of every run left alone.
#include "codec/fxlib/rgb_to_yuv/bgr24_to_uyvy.h"
#include "codec/fxlib/tests/kernel_cases.h"

namespace fxlib_test {

namespace {

// Rounds toward minus infinity, which plain division does not: -255 gives -1 here and 0 with /, so
// white gets Cb 127.
int floor256(int v) { return v >= 0 ? v / 256 : -((-v + 255) / 256); }

void run_of(const uint8_t* src, uint8_t* dst, int64_t count)
{
    // The bound needs a whole pair: a count of 7 writes three pairs and leaves the last four...
    // two output bytes alone.
    for (int64_t i = 0; i + 1 < count; i += 2) {
        const uint8_t* a = src + 3 * i;
        const uint8_t* b = a + 3;
        dst[2 * i] = uint8_t(128 + floor256(112 * a[0] - 87 * a[1] - 26 * a[2]));
        dst[2 * i + 1] = uint8_t(16 + floor256(16 * a[0] + 157 * a[1] + 47 * a[2]));
        // Cr comes from the second pixel and Cb from the first, with no averaging.
        dst[2 * i + 2] = uint8_t(128 + floor256(112 * b[2] - 102 * b[1] - 10 * b[0]));
        dst[2 * i + 3] = uint8_t(16 + floor256(16 * b[0] + 157 * b[1] + 47 * b[2]));
    }
}

}  // namespace

std::vector<kernel_case> bgr24_to_uyvy_cases()
{
    kernel_case c;
    c.name = "bgr24_to_uyvy_bt709";
    c.sources = {full_plane(3)};
    c.destinations = {full_plane(2)};
    c.run = [](const planes& s, const planes& d, int w, int h) {
        fxlib::bgr24_to_uyvy_bt709(s[0].data, s[0].stride, d[0].data, d[0].stride, w, h);
    };
    c.reference = [](const planes& s, const planes& d, int w, int h) {
        if (w <= 0 || h <= 0) return;
        // Joined rows pair across row ends: width 7, height 2 with tight strides gives seven
        // pairs, the fourth spanning both rows, while separate rows give three each.
        if (h == 1 || (s[0].stride == 3 * w && d[0].stride == 2 * w)) return run_of(s[0].data, d[0].data, int64_t(w) * h);
        for (int r = 0; r < h; ++r) run_of(s[0].row(r), d[0].row(r), w);
    };
    c.widths = {0, 1, 2, 7, 8, 9, 10, 11, 12, 15, 16, 17, 31, 33, 64, 1920};
    return {c};
}

}  // namespace fxlib_test
