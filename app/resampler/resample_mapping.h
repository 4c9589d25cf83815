#pragma once
// How a body maps destination samples onto the source: the scale and offset
// pairs (or the fitted defaults), the tests that call an axis unscaled, and
// the choice of the two rows a destination row is blended from.
#include <cmath>
#include <cstdint>

#include "app/resampler/resample_plane.h"
#include "app/resampler/row_table_format.h"

namespace resampler {

// Positions are 16.16 fixed point in 32 bits, so (size - 1) x 65536 must fit:
// larger pictures are refused (nothing is written).
constexpr int32_t max_resample_size = 32767;

struct axis_mapping {
  float scale;
  float offset;
  bool fitted;  // scale x destination size within 0.1 of the source size (and the default offset)
};

struct resample_mapping {
  axis_mapping x;
  axis_mapping y;
  bool usable;  // finite, positive scales whose 16.16 forms fit 32 bits
};

inline bool mapping_value_fits(float v) { return std::isfinite(v) && std::fabs(v) * 65536.0f < 2147483648.0f; }

// Defaults first, in single precision and this order, so that the fitted
// default reproduces the same 16.16 steps as every other caller of the mapping.
inline resample_mapping choose_mapping(int32_t src_width, int32_t src_height, int32_t dst_width, int32_t dst_height,
                                       const float* scale, const float* offset) {
  const float inv_w = 1.0f / float(dst_width);
  const float inv_h = 1.0f / float(dst_height);
  const float sx0 = inv_w * float(src_width);
  const float sy0 = inv_h * float(src_height);
  const float ox0 = (float(src_width - dst_width) * 0.5f) * inv_w;
  const float oy0 = (float(src_height - dst_height) * 0.5f) * inv_h;
  const bool given = scale != nullptr && offset != nullptr;
  resample_mapping m{};
  m.x.scale = given ? scale[0] : sx0;
  m.y.scale = given ? scale[1] : sy0;
  m.x.offset = given ? offset[0] : ox0;
  m.y.offset = given ? offset[1] : oy0;
  m.x.fitted = std::fabs(m.x.scale * float(dst_width) - float(src_width)) < 0.1f &&
               (!given || std::fabs(m.x.offset - ox0) < 0.1f);
  m.y.fitted = std::fabs(m.y.scale * float(dst_height) - float(src_height)) < 0.1f &&
               (!given || std::fabs(m.y.offset - oy0) < 0.1f);
  m.usable = m.x.scale > 0.0f && m.y.scale > 0.0f && mapping_value_fits(m.x.scale) &&
             mapping_value_fits(m.y.scale) && mapping_value_fits(m.x.offset) && mapping_value_fits(m.y.offset);
  return m;
}

inline bool size_usable(int32_t width, int32_t height) {
  return width > 0 && height > 0 && width <= max_resample_size && height <= max_resample_size;
}

// The two source rows of one destination row and the lower row's share in
// 64ths. shift is 16 for full-resolution rows and 17 for the half-height
// chroma rows of 4:2:0 (half the luma position). A weight of 62 or 63 takes
// the next row alone; rows are clamped to the plane.
struct row_pick {
  int32_t upper;
  int32_t lower;
  int32_t weight;
};

inline row_pick pick_rows(int64_t position, int shift, int32_t rows) {
  int32_t weight = int32_t((position >> (shift - 6)) & 63);
  int64_t upper = position >> shift;
  int64_t lower = upper + 1;
  if (weight >= 62) {
    upper += 1;
    weight = 0;
  }
  const auto clamp = [rows](int64_t r) { return int32_t(r < 0 ? 0 : r > rows - 1 ? rows - 1 : r); };
  return {clamp(upper), clamp(lower), weight};
}

// The rows of a plane lie between its lowest and highest row start; kernels
// that read past a row's end in whole blocks stay inside the caller's
// buffer only for rows that end at least `slack` bytes before the plane's end.
inline bool row_ends_near_plane_end(const resample_plane& plane, int32_t row, int32_t row_bytes, int32_t slack) {
  const intptr_t last_start =
      plane.stride >= 0 ? intptr_t(plane.stride) * (plane.height - 1) : 0;  // highest row start, from data
  const intptr_t start = intptr_t(plane.stride) * row;
  return start + row_bytes + slack > last_start + row_bytes;
}

}  // namespace resampler
