/*
 * Holds the colour matrices and level offsets as lanes of 16-bit values, expanded from single
 * numbers by constexpr helpers.
 */
#include "codec/vantrel/encoder/kernel_constants.h"

namespace vantrel {

namespace {

constexpr vector16 lanes(int a, int b, int c, int d, int e, int f, int g, int h)
{
    return {static_cast<std::int16_t>(a), static_cast<std::int16_t>(b), static_cast<std::int16_t>(c),
            static_cast<std::int16_t>(d), static_cast<std::int16_t>(e), static_cast<std::int16_t>(f),
            static_cast<std::int16_t>(g), static_cast<std::int16_t>(h)};
}

// Each row is written twice, four lanes per pixel, with weight 0 for the pixel's fourth byte.
constexpr std::array<vector16, 3> matrix(int y0, int y1, int y2, int b0, int b1, int b2, int r0, int r1, int r2)
{
    return {lanes(y0, y1, y2, 0, y0, y1, y2, 0), lanes(b0, b1, b2, 0, b0, b1, b2, 0), lanes(r0, r1, r2, 0, r0, r1, r2, 0)};
}

constexpr std::array<std::int16_t, 16> level16(int v)
{
    std::array<std::int16_t, 16> out{};
    for (auto& lane : out) lane = static_cast<std::int16_t>(v);
    return out;
}

}  // namespace

// The last two matrices are the first two with the outer weights of each row exchanged, so a
// changed weight must change in both. Every Y row adds up to 220: white gives 255 x 220 / 256,
// about 219, before any offset.
const std::array<std::array<vector16, 3>, 4> ycbcr_matrix_table = {
    matrix(25, 129, 66, 112, -75, -38, -18, -94, 112),
    matrix(16, 157, 47, 112, -87, -26, -10, -102, 112),
    matrix(66, 129, 25, -38, -75, 112, 112, -94, -18),
    matrix(47, 157, 16, -26, -87, 112, 112, -102, -10),
};

const std::array<std::array<std::int16_t, 16>, 4> level_offsets = {level16(1024), level16(128), level16(128),
                                                                   level16(1024)};

}  // namespace vantrel
