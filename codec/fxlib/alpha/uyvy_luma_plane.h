#pragma once
// Alpha carried as UYVY luma: the luma of a UYVY picture into an 8-bit plane
// (copied, or stretched from video to full range) and an 8-bit plane into the
// luma of a UYVY picture with neutral chroma (copied, or squeezed from full to
// video range). Width and height in pixels, strides in bytes; nothing is
// written for a width or height of 0 or less.
#include <cstdint>

namespace fxlib {

// Output byte i of a row is the luma of pixel i. The destination may be the
// source itself with destination stride = width and source stride =
// 2 x width: every byte is read before its place is written.
void uyvy_to_plane_u8(const uint8_t* source, int32_t source_stride, uint8_t* destination,
                      int32_t destination_stride, int32_t width, int32_t height, bool stretch);

// The same, under the name the alpha decoder calls; a range flag other than
// 0 stretches.
void uyvy_to_luma_plane(const uint8_t* source, int32_t source_stride, uint8_t* destination,
                        int32_t destination_stride, int32_t width, int32_t height, bool range_flag);

// Writes 128 and the luma for every pixel, odd widths included.
void plane_u8_to_uyvy(const uint8_t* source, int32_t source_stride, uint8_t* destination,
                      int32_t destination_stride, int32_t width, int32_t height, bool squeeze);

}  // namespace fxlib
