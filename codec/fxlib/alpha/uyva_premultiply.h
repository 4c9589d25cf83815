#pragma once
// UYVY with a separate alpha plane into UYVY premultiplied by alpha in video
// range: the picture composited over video black, luma pulled toward 16 and
// chroma toward 128 as the pixel grows transparent.
//
// A run is taken in groups of 16 pixels, then byte by byte; the two steps
// round differently (a group gives luma 15 and chroma 127 at alpha 0, the
// tail 16 and 128 for inputs at or above those), so a picture converted as
// one long run may differ by one code value near row ends from the same
// picture converted row by row. Both are the kernel's defined output.
#include <cstdint>

namespace fxlib {

// Width and height in pixels, strides in bytes; nothing is written for a
// width or height of 0 or less. Rows that lie back to back (destination and
// source stride 2 x width, alpha stride width) or a single row are one run.
void uyva_to_uyvy_premultiplied(const uint8_t* uyvy, int32_t uyvy_stride, const uint8_t* alpha, int32_t alpha_stride,
                                uint8_t* destination, int32_t destination_stride, int32_t width, int32_t height);

// count pixels (0 or more). _aa: UYVY and alpha sources and the destination
// on 16 bytes; _au: sources only; _ua: destination only; _uu: neither.
void uyva_to_uyvy_premultiplied_aa(const uint8_t* uyvy, const uint8_t* alpha, uint8_t* destination, int32_t count);
void uyva_to_uyvy_premultiplied_au(const uint8_t* uyvy, const uint8_t* alpha, uint8_t* destination, int32_t count);
void uyva_to_uyvy_premultiplied_ua(const uint8_t* uyvy, const uint8_t* alpha, uint8_t* destination, int32_t count);
void uyva_to_uyvy_premultiplied_uu(const uint8_t* uyvy, const uint8_t* alpha, uint8_t* destination, int32_t count);

}  // namespace fxlib
