#pragma once
// UYVY to YUY2 (and back): the two bytes of every 16-bit unit swap places,
// Cb Y0 Cr Y1 <-> Y0 Cb Y1 Cr.
#include <cstdint>

namespace fxlib {

// width x 2 bytes per row, every one written (an odd last pixel too). One
// run when the rows lie back to back (both strides width x 2) or there is one
// row. A height or width of 0 or less writes nothing.
void uyvy_to_yuy2(const uint8_t* source, int32_t source_stride, uint8_t* destination, int32_t destination_stride,
                  int32_t width, int32_t height);

}  // namespace fxlib
