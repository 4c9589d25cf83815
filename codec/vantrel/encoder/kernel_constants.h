#pragma once
// Constant vectors of the fast encoder's kernels, fixed when the program is
// built: the forward transform's multipliers, coefficient pairs and rounding
// terms, the four RGB-to-YCbCr matrices and the level offsets. The kernels of
// every instruction set read these same values, so their results agree.
#include <array>
#include <cstdint>

namespace vantrel {

using vector16 = std::array<std::int16_t, 8>;

// One coefficient set of the transform's horizontal pass, k4, k1, k2, k3,
// k5, k6, k7: round(32768 cos(s pi/16) cos(n pi/16)) with n the entry's
// index and s the row factor (4 for rows 0 and 4, 1 for 1 and 7, 2 for 2 and
// 6, 3 for 3 and 5) that undoes the scale the vertical pass leaves.
struct fdct_row_set {
    int k4, k1, k2, k3, k5, k6, k7;
};
inline constexpr std::array<fdct_row_set, 4> fdct_row_sets = {{
    {16384, 22725, 21407, 19266, 12873, 8867, 4520},
    {22725, 31521, 29692, 26722, 17855, 12299, 6270},
    {21407, 29692, 27969, 25172, 16819, 11585, 5906},
    {19266, 26722, 25172, 22654, 15137, 10426, 5315},
}};
// The set of each coefficient row v.
inline constexpr std::array<std::uint8_t, 8> fdct_set_of_row = {0, 1, 2, 3, 0, 3, 2, 1};

// The vertical pass's multipliers: 65536 tan(pi/16), 65536 tan(pi/8),
// 65536 (tan(3pi/16) - 1) for the high-half multiply, and 32768 cos(pi/4)
// for the rounding multiply.
inline constexpr int fdct_tan1 = 13036, fdct_tan2 = 27146, fdct_tan3_minus_1 = -21746, fdct_cos4 = 23170;

// The rounding term added to coefficient (v, u) before the final shift by 4.
constexpr int fdct_rounding(int v, int u)
{
    if ((v == 0 || v == 4) && (u == 0 || u == 4)) return 6;
    if (v == 1 && u == 0) return 10;
    return 8;
}

// Four matrices (B, G, R order BT.601 and BT.709, then R, G, B order BT.601
// and BT.709), each rows Y, Cb, Cr of the weights of pixel bytes 0, 1, 2 in
// units of 1/256, then 0, and the same four again.
extern const std::array<std::array<vector16, 3>, 4> ycbcr_matrix_table;
enum e_ycbcr_matrix : std::uint8_t { matrix_bt601_bgr, matrix_bt709_bgr, matrix_bt601_rgb, matrix_bt709_rgb };

// Level offsets of 16 lanes: 1024, 128, 128, 1024.
extern const std::array<std::array<std::int16_t, 16>, 4> level_offsets;

}  // namespace vantrel
