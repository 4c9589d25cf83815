#pragma once
// The entry of the block readers built for AVX2 (generate_moments_avx2.cpp).
// Only plain data crosses between the baseline unit and that one, so no code
// compiled for one instruction set is shared with the other.
#include <cstddef>

#include "vision/colour_key.h"
#include "vision/object_tracking.h"

namespace Zurudezave::Optic::detail {

enum class e_reader_input { packed_422, bgra, ycbcra, two_plane_420, three_plane_420 };

// One plane as the reader sees it: first row and signed stride in bytes.
struct plane_ref {
    const void* data;
    std::ptrdiff_t stride;
};

// The planes in the order of the format's fetch (luma first for 4:2:0); the
// grid points at cell (1, 1), its stride in bytes.
void read_blocks_avx2(e_reader_input input, const plane_ref* planes, bool preview,
                      object_tracking::moments_type* grid, std::ptrdiff_t grid_stride, int blocks_across,
                      int blocks_down, const key_vectors& key);

}  // namespace Zurudezave::Optic::detail
