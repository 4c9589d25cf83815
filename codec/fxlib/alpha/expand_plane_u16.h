#pragma once
// A plane of 16-bit samples copied, or stretched from 16-bit video range
// (4096 .. 60160) to full range. Width in samples, strides in bytes; nothing
// is written for a width or height of 0 or less.
#include <cstdint>

namespace fxlib {

void expand_plane_u16(const uint16_t* source, int32_t source_stride, uint16_t* destination,
                      int32_t destination_stride, int32_t width, int32_t height, bool stretch);

}  // namespace fxlib
