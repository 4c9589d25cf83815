#pragma once
// Video-range YCbCr to RGB: the one rule every 8-bit kernel of the library
// uses, with its two coefficient sets.
//
//   y = 74 x Y - 1192, u = Cb - 128, v = Cr - 128
//   R = (y + kR x v) >> 6, G = (y - gU x u - gV x v) >> 6, B = (y + 128 x u) >> 6
//
// The shift is arithmetic (it floors), every sum is exact, and each channel is
// clamped to 0..255. The offset is 1192 (not 74 x 16) and blue uses 128 for
// both matrices: decoded pictures and the tester's detection depend on these
// exact bytes, so video white comes out as 253, not 255.
#include <cstdint>

namespace fxlib {

enum class rgb_matrix : uint8_t { bt601, bt709 };
// Byte order of a 4-byte output pixel.
enum class rgb_order : uint8_t { bgra, rgba };

// The argument of the matrix-selecting entries: 601 is BT.601, anything else BT.709.
constexpr rgb_matrix matrix_from_argument(int32_t matrix)
{
    return matrix == 601 ? rgb_matrix::bt601 : rgb_matrix::bt709;
}

// Everything with code lives in an unnamed namespace: these headers are
// compiled into units built for different instruction sets, and a shared
// out-of-line copy could hand AVX2 code to a processor without it.
namespace {

constexpr int32_t rgb_luma_scale = 74;
constexpr int32_t rgb_luma_offset = 1192;

// Factors in 1/64 applied to the signed chroma values.
struct rgb_coefficients {
    int32_t r_from_cr;
    int32_t g_from_cb;
    int32_t g_from_cr;
    int32_t b_from_cb;
};

constexpr rgb_coefficients coefficients_of(rgb_matrix m)
{
    return m == rgb_matrix::bt601 ? rgb_coefficients{102, 25, 52, 128} : rgb_coefficients{115, 14, 34, 128};
}

inline uint8_t clamp_to_byte(int32_t v) { return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v); }

// One pixel, written in the order O with the given alpha.
template <rgb_matrix M, rgb_order O>
inline void ycbcr_to_rgb_pixel(uint8_t* out, int32_t luma, int32_t cb, int32_t cr, uint8_t alpha)
{
    constexpr rgb_coefficients k = coefficients_of(M);
    const int32_t y = rgb_luma_scale * luma - rgb_luma_offset;
    const int32_t u = cb - 128;
    const int32_t v = cr - 128;
    const uint8_t r = clamp_to_byte((y + k.r_from_cr * v) >> 6);
    const uint8_t g = clamp_to_byte((y - k.g_from_cb * u - k.g_from_cr * v) >> 6);
    const uint8_t b = clamp_to_byte((y + k.b_from_cb * u) >> 6);
    out[0] = O == rgb_order::bgra ? b : r;
    out[1] = g;
    out[2] = O == rgb_order::bgra ? r : b;
    out[3] = alpha;
}

}  // namespace
}  // namespace fxlib
