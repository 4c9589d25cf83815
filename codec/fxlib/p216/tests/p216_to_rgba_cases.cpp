// P216 to RGBA with the BT.2020 matrix as a harness case, against the
// formulas in exact integers.
#include "codec/fxlib/p216/p216_to_rgba.h"
#include "codec/fxlib/tests/kernel_cases.h"

namespace fxlib_test {

namespace {

// Divides by 64 rounding down, also for negative values, then clamps to a byte: -8 gives -1 and so
// 0, and 16198 gives 253.
uint8_t clamp6(int v)
{
    const int q = v >= 0 ? v / 64 : -((-v + 63) / 64);
    return uint8_t(q < 0 ? 0 : q > 255 ? 255 : q);
}

}  // namespace

std::vector<kernel_case> p216_to_rgba_cases()
{
    kernel_case c;
    c.name = "p216_to_rgba_bt2020";
    c.sources = {custom([](int w) { return 2 * w; }, [](int h) { return h; }, 2),
                 custom([](int w) { return w / 2 * 4; }, [](int h) { return h; }, 2)};
    c.destinations = {full_plane(4)};
    c.run = [](const planes& s, const planes& d, int w, int h) {
        fxlib::p216_to_rgba_bt2020(s[0].data, s[0].stride, s[1].data, s[1].stride, d[0].data, d[0].stride, w, h);
    };
    c.reference = [](const planes& s, const planes& d, int w, int h) {
        for (int r = 0; r < h && w > 0; ++r)
            for (int i = 0; i < w / 2 * 2; ++i) {
                // Pixels 2n and 2n + 1 share one Cb, Cr pair of words, 4 bytes.
                const uint8_t* ch = s[1].row(r) + 4 * (i / 2);
                // Only the high byte of each little-endian word counts, so 0x10FF acts as 0x1000.
                // Luma byte 16 gives 1184 - 1192 = -8, which clamps to 0; 235 gives 16198, which
                // becomes 253.
                const int u = ch[1] - 128, v = ch[3] - 128, l = 74 * s[0].row(r)[2 * i + 1] - 1192;
                uint8_t* q = d[0].row(r) + 4 * i;
                q[0] = clamp6(l + 107 * v);
                // The two chroma terms are summed before the subtraction, and the division happens
                // once, in clamp6.
                q[1] = clamp6(l - (12 * u + 42 * v));
                q[2] = clamp6(l + 137 * u);
                q[3] = 255;
            }
    };
    return {c};
}

}  // namespace fxlib_test
