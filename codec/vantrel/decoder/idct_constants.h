#pragma once
// The inverse DCT's constants, shared by its plain and vector forms.
#include <cstdint>

namespace vantrel::idct {

// Row multipliers by group: c4, c2, c6, c1, c3, c5, c7 of
// round(32768 cos(m pi / 16) cos(g pi / 16)), g = 4, 1, 2, 3.
inline constexpr std::int16_t row_constants[4][7] = {
    {16384, 21407, 8867, 22725, 19266, 12873, 4520},
    {22725, 29692, 12299, 31521, 26722, 17855, 6270},
    {21407, 27969, 11585, 29692, 25172, 16819, 5906},
    {19266, 25172, 10426, 26722, 22654, 15137, 5315},
};
// The group of each row.
inline constexpr int row_group[8] = {0, 1, 2, 3, 0, 3, 2, 1};
// Per-row rounding; row 0's becomes the 32 that rounds the final shift by 6.
inline constexpr std::int32_t row_rounding[8] = {65536, 3597, 2260, 1203, 0, 120, 512, 512};

// Column multipliers, used as the high half of a 16 x 16-bit product.
inline constexpr std::int16_t tan1 = 13036;   // 65536 tan(pi / 16)
inline constexpr std::int16_t tan2 = 27146;   // 65536 tan(2 pi / 16)
inline constexpr std::int16_t tan3 = -21746;  // 65536 tan(3 pi / 16) - 65536: the input is added back
inline constexpr std::int16_t cos4 = 23170;   // 32768 cos(pi / 4): the product is doubled

}  // namespace vantrel::idct
