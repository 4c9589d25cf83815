#pragma once
// 10-bit v210 to 8-bit UYVY: each component keeps its top 8 bits.
#include <cstdint>

namespace fxlib {

// v210: groups of 6 pixels in 16 bytes (four little-endian words, three
// 10-bit components per word from bit 0 up, in the order Cb0 Y0 Cr0 Y1 Cb1
// Y2 Cr1 Y3 Cb2 Y4 Cr2 Y5). Pixel pairs are written while both pixels lie
// within the count, so an odd last pixel is not written. A picture whose
// rows lie back to back (source stride x 6 = width x 16 and destination
// stride = width x 2) or of one row is converted as one run of width x height
// pixels; otherwise row by row.
void v210_to_uyvy(const uint8_t* source, int32_t source_stride, uint8_t* destination, int32_t destination_stride,
                  int32_t width, int32_t height);

}  // namespace fxlib
