#pragma once
// The sum over every byte of two 8-bit planes of |a - b|, in 64 bits. The
// argument order is copy_plane_u8's (plane b where the destination stands).
// A picture of one row, or with both strides equal to the width, is summed
// as one run (row by row when the run would not fit a 32-bit count), else
// row by row; a width or height of 0 or less gives 0 and reads nothing.
#include <cstdint>

namespace fxlib {

int64_t sum_abs_diff_plane_u8(const uint8_t* a, int32_t a_stride, const uint8_t* b, int32_t b_stride,
                              int32_t width, int32_t height);

}  // namespace fxlib
