#pragma once

#include <cstdint>

namespace resampler {

// One plane of a picture as the resampler sees it: rows are addressed as
// data + stride * row, sizes count samples of this plane. Source planes are
// only read through data.
struct resample_plane {
  uint8_t* data;
  int32_t stride;
  int32_t width;
  int32_t height;
};

// Address of a row: the stride is signed, so a bottom-up picture (negative
// stride) is walked from its first row in memory order of the caller's choice.
inline uint8_t* resample_row(const resample_plane& plane, int32_t row) {
  return plane.data + static_cast<intptr_t>(plane.stride) * row;
}

// Data pointer and stride both multiples of 16.
inline bool resample_plane_aligned(const resample_plane& plane) {
  return ((reinterpret_cast<uintptr_t>(plane.data) | static_cast<uint32_t>(plane.stride)) & 15u) == 0;
}

}  // namespace resampler
