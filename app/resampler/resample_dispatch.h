#pragma once
// Which of the four alignment variants of a body serves a call: the first
// letter is the source (every source plane's data and stride multiples of
// 16), the second the destination. The test is made once per call.
#include <initializer_list>

#include "app/resampler/resample_plane.h"

namespace resampler {

template <class Aa, class Au, class Ua, class Uu>
void call_alignment_variant(bool source_aligned, bool destination_aligned, Aa&& aa, Au&& au, Ua&& ua, Uu&& uu) {
  if (source_aligned) {
    destination_aligned ? aa() : au();
  } else {
    destination_aligned ? ua() : uu();
  }
}

inline bool planes_aligned(std::initializer_list<const resample_plane*> planes) {
  for (const resample_plane* p : planes) {
    if (!resample_plane_aligned(*p)) return false;
  }
  return true;
}

// A read-only plane of the caller's as a record.
inline resample_plane source_plane(const uint8_t* data, int32_t stride, int32_t width, int32_t height) {
  return {const_cast<uint8_t*>(data), stride, width, height};
}

}  // namespace resampler
