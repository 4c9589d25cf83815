#pragma once
// Video-range RGB to YCbCr weights shared by the RGB to 4:4:4 and RGB to
// UYVY kernels, and the byte order of 4-byte source pixels. Luma weights are
// in 1/128, chroma weights in 1/256; every weight fits a signed byte and no
// partial sum of 8-bit inputs leaves the signed 16-bit range, so the block
// steps can use byte multiply-adds into 16-bit lanes.
#include <cstdint>

namespace fxlib::rgb_weights {

struct matrix {
    int8_t y[3];   // on R, G, B
    int8_t cb[3];
    int8_t cr[3];
};

inline constexpr matrix bt601{{33, 64, 13}, {-38, -75, 112}, {112, -94, -18}};
inline constexpr matrix bt709{{23, 79, 8}, {-26, -87, 112}, {112, -102, -10}};
// Alpha-weighted BT.709 (colour composited over black first): green 80 in
// luma, so opaque white reaches 236.
inline constexpr matrix bt709_premultiplied{{23, 80, 8}, {-26, -87, 112}, {112, -102, -10}};

// Which source byte holds R, G and B.
struct byte_order {
    int r, g, b;
};
inline constexpr byte_order rgba_order{0, 1, 2};
inline constexpr byte_order bgra_order{2, 1, 0};

// The weights of source bytes 0, 1, 2 for one row of a matrix.
constexpr void weights_by_byte(const int8_t (&row)[3], byte_order o, int8_t (&out)[3])
{
    out[o.r] = row[0];
    out[o.g] = row[1];
    out[o.b] = row[2];
}

// The three sums of one pixel, exactly.
struct sums {
    int y, cb, cr;
};

constexpr sums pixel_sums(const matrix& m, byte_order o, const uint8_t* p)
{
    const int r = p[o.r], g = p[o.g], b = p[o.b];
    return {m.y[0] * r + m.y[1] * g + m.y[2] * b, m.cb[0] * r + m.cb[1] * g + m.cb[2] * b,
            m.cr[0] * r + m.cr[1] * g + m.cr[2] * b};
}

// Floor division of the sums by their scale (an arithmetic shift).
constexpr uint8_t luma(int sum_y) { return uint8_t(16 + (sum_y >> 7)); }
constexpr uint8_t chroma(int sum_c) { return uint8_t(128 + (sum_c >> 8)); }

}  // namespace fxlib::rgb_weights
