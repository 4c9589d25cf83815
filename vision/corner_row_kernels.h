#pragma once
// The corner detector's row kernels, one pair per instruction set: the
// baseline (corner_segment_test.cpp) and AVX2 (corner_segment_test_avx2.cpp).
// Only plain data crosses between the detector and a kernel, so no code
// compiled for one instruction set is shared with the other.
#include <cstddef>
#include <cstdint>

#include "vision/corner_detection.h"

namespace Zurudezave::Optic::corner::detail {

// One frame as the kernels see it.
struct scan_frame {
    const std::uint8_t* base;  // first byte of row 0
    std::ptrdiff_t stride;     // bytes from one row to the next, may be negative
    int xres, yres;
    int lo, hi;                // the threshold's two halves
    // Half-luma of seven rows, row y at (y % 7) * pitch; each row padded so
    // that a group of 32 pixels from the last tested column on, plus the
    // circle's reach of 3, stays inside it.
    std::uint8_t* ring;
    std::ptrdiff_t pitch;
};

// What a kernel carries from one row to the next; starts out as constructed.
struct scan_state {
    bool dense_rows = false;  // the last rows left most of their groups dense
};

// Half-luma of frame row y into its ring row.
using fill_row_fn = void (*)(const scan_frame& f, int y);
// Fills ring row y + 3, then tests row y: writes its candidates, in column
// order with their strengths, to out (room for xres entries) and returns how
// many there are. Rows y - 3 .. y + 2 must be in the ring already.
using scan_row_fn = int (*)(const scan_frame& f, scan_state& state, int y, feature_point* out);

struct row_kernels {
    fill_row_fn fill;
    scan_row_fn scan;
};

row_kernels baseline_row_kernels();
row_kernels avx2_row_kernels();

}  // namespace Zurudezave::Optic::corner::detail
