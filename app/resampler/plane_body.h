#pragma once
// What the single-plane bodies share: the row a destination row is made
// from, the scratch they take, and the four named alignment bodies that each
// family instantiates from one template.
#include <cstdint>
#include <cstring>

#include "app/resampler/resample_mapping.h"
#include "app/resampler/resample_plane.h"
#include "app/resampler/resample_scratch.h"

namespace resampler::plane_body {

inline const uint8_t* source_row(const resample_plane* p, int32_t r) { return resample_row(*p, r); }
inline uint8_t* output_row(const resample_plane* p, int32_t r) { return resample_row(*p, r); }

inline uint16_t load_u16(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}
inline void store_u16(uint8_t* p, uint16_t v) { std::memcpy(p, &v, 2); }

// The vertical start and step of the bodies that blend rows before scaling
// them: the defaults in the order these bodies compute them, which gives the
// same 16.16 values as the offset and scale of the mapping.
struct vertical_walk {
  int64_t position;
  int32_t step;
};

inline vertical_walk vertical_for(int32_t src_height, int32_t dst_height, const float* scale, const float* offset) {
  if (scale && offset) return {row_table::fixed_16_16(offset[1]), row_table::fixed_16_16(scale[1])};
  const float inv = 1.0f / float(dst_height);
  return {row_table::truncate_to_i32((inv * 32768.0f) * float(src_height - dst_height)),
          row_table::truncate_to_i32((inv * 65536.0f) * float(src_height))};
}

}  // namespace resampler::plane_body

// Defines family_aa, _au, _ua and _uu from body<source aligned, destination aligned>.
#define ZAV_PLANE_BODY_VARIANTS(family, body)                                                                   \
  void family##_aa(const resample_plane* s, const resample_plane* d, const float* sc, const float* of) {         \
    body<true, true>(s, d, sc, of);                                                                             \
  }                                                                                                             \
  void family##_au(const resample_plane* s, const resample_plane* d, const float* sc, const float* of) {         \
    body<true, false>(s, d, sc, of);                                                                            \
  }                                                                                                             \
  void family##_ua(const resample_plane* s, const resample_plane* d, const float* sc, const float* of) {         \
    body<false, true>(s, d, sc, of);                                                                            \
  }                                                                                                             \
  void family##_uu(const resample_plane* s, const resample_plane* d, const float* sc, const float* of) {         \
    body<false, false>(s, d, sc, of);                                                                           \
  }
