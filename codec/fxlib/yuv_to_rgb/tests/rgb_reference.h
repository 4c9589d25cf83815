#pragma once
// The scalar reference of the 8-bit YCbCr to RGB conversions, written
// straight from the formulas (floor division spelled out, no shifts), and
// reference pictures for the 4:2:0 and 4:2:2 walks. Shared by the planar and
// the NV12 tests.
#include "codec/fxlib/tests/kernel_harness.h"

#include <cstdint>

namespace fxlib_test::rgb_ref {

struct rgb {
    uint8_t r, g, b;
};

inline int floor_div64(int x) { return x >= 0 ? x / 64 : -((-x + 63) / 64); }
inline uint8_t clamp255(int x) { return uint8_t(x < 0 ? 0 : (x > 255 ? 255 : x)); }

// BT.601: R from Cr 102, G from Cb 25 and Cr 52; BT.709: 115, 14, 34; blue 128 for both.
inline rgb convert(int y_byte, int cb_byte, int cr_byte, bool bt601)
{
    const int kr = bt601 ? 102 : 115, gu = bt601 ? 25 : 14, gv = bt601 ? 52 : 34, kb = 128;
    const int y = 74 * y_byte - 1192, u = cb_byte - 128, v = cr_byte - 128;
    return {clamp255(floor_div64(y + kr * v)), clamp255(floor_div64(y - (gu * u + gv * v))),
            clamp255(floor_div64(y + kb * u))};
}

inline void put(uint8_t* out, rgb c, bool bgra, uint8_t alpha)
{
    out[0] = bgra ? c.b : c.r;
    out[1] = c.g;
    out[2] = bgra ? c.r : c.b;
    out[3] = alpha;
}

// Where a pixel's chroma comes from.
struct chroma_source {
    const uint8_t* cb;
    const uint8_t* cr;
    int step;  // 1 for planar rows, 2 for interleaved Cb,Cr rows (cr = cb + 1)
};

// One destination row: pairs 0 .. width / 2 - 1, nothing after them.
inline void row(const uint8_t* y, chroma_source c, const uint8_t* alpha, uint8_t* out, int width, bool bt601, bool bgra)
{
    for (int x = 0; x < width / 2 * 2; ++x) {
        const int k = x / 2;
        put(out + 4 * x, convert(y[x], c.cb[k * c.step], c.cr[k * c.step], bt601), bgra, alpha ? alpha[x] : 255);
    }
}

// 4:2:0 with planar (src = Y, Cb, Cr) or interleaved (src = Y, CbCr) chroma of
// height / 2 rows: luma row r takes chroma row r / 2, or the last chroma row
// when r / 2 does not exist; with no chroma row nothing is written.
inline void picture_420(const planes& src, const planes& dst, int width, int height, bool bt601, bool bgra)
{
    const bool interleaved = src.size() == 2;
    const int chroma_rows = height / 2;
    if (width <= 0 || chroma_rows == 0) return;
    for (int r = 0; r < height; ++r) {
        const int j = r / 2 < chroma_rows ? r / 2 : chroma_rows - 1;
        const chroma_source c = interleaved ? chroma_source{src[1].row(j), src[1].row(j) + 1, 2}
                                            : chroma_source{src[1].row(j), src[2].row(j), 1};
        row(src[0].row(r), c, nullptr, dst[0].row(r), width, bt601, bgra);
    }
}

// 4:2:2: src = Y, Cb, Cr and optionally A; one chroma row per luma row.
inline void picture_422(const planes& src, const planes& dst, int width, int height, bool bt601, bool bgra)
{
    if (width <= 0) return;
    for (int r = 0; r < height; ++r)
        row(src[0].row(r), {src[1].row(r), src[2].row(r), 1}, src.size() > 3 ? src[3].row(r) : nullptr,
            dst[0].row(r), width, bt601, bgra);
}

}  // namespace fxlib_test::rgb_ref
