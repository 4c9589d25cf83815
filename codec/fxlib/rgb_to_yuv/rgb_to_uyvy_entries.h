#pragma once
// Picture entries from 4-byte RGB pixels to packed 4:2:2 UYVY, with or
// without a separate 8-bit alpha plane (uyva), over the row kernels of
// rgb_to_uyvy.h.
//
// Every entry picks the row-kernel variant by the 16-byte alignment of each
// side (every pointer and stride of that side) and converts a picture of one
// row, or one whose strides all equal its row lengths, as one run (pixel
// pairs then cross row ends); otherwise, and when the run would not fit a
// 32-bit count, it converts row by row. A width or height of 0 or less
// converts nothing. An odd last pixel of a run stays unwritten.
//
// The over_black entries composite straight alpha over video black through
// the premultiply kernels; the others ignore the fourth source byte.
//
// The uyva entries copy each converted pixel's alpha into the alpha plane.
// With a null `opaque` they run the kernels without test; otherwise they store
// whether every alpha byte they wrote was 255, once, after the picture. A
// picture none of whose runs holds 2 pixels (no rows, no columns, width 1 row
// by row, or a run of 1 pixel) converts nothing and is reported opaque. The
// _alias entries are the BT.709 entries under a second name.
#include <cstdint>

namespace fxlib {

void bgra_to_uyvy_bt709(const uint8_t* source, int32_t source_stride, uint8_t* uyvy, int32_t uyvy_stride,
                        int32_t width, int32_t height);
void bgra_to_uyvy_bt601(const uint8_t* source, int32_t source_stride, uint8_t* uyvy, int32_t uyvy_stride,
                        int32_t width, int32_t height);
void rgba_to_uyvy_bt709(const uint8_t* source, int32_t source_stride, uint8_t* uyvy, int32_t uyvy_stride,
                        int32_t width, int32_t height);
void rgba_to_uyvy_bt601(const uint8_t* source, int32_t source_stride, uint8_t* uyvy, int32_t uyvy_stride,
                        int32_t width, int32_t height);
void bgra_to_uyvy_over_black_bt709(const uint8_t* source, int32_t source_stride, uint8_t* uyvy,
                                   int32_t uyvy_stride, int32_t width, int32_t height);
void rgba_to_uyvy_over_black_bt709(const uint8_t* source, int32_t source_stride, uint8_t* uyvy,
                                   int32_t uyvy_stride, int32_t width, int32_t height);

void bgra_to_uyva_bt709(const uint8_t* source, int32_t source_stride, uint8_t* uyvy, int32_t uyvy_stride,
                        uint8_t* alpha, int32_t alpha_stride, int32_t width, int32_t height, bool* opaque);
void bgra_to_uyva_bt709_alias(const uint8_t* source, int32_t source_stride, uint8_t* uyvy, int32_t uyvy_stride,
                              uint8_t* alpha, int32_t alpha_stride, int32_t width, int32_t height, bool* opaque);
void bgra_to_uyva_bt601(const uint8_t* source, int32_t source_stride, uint8_t* uyvy, int32_t uyvy_stride,
                        uint8_t* alpha, int32_t alpha_stride, int32_t width, int32_t height, bool* opaque);
void rgba_to_uyva_bt709(const uint8_t* source, int32_t source_stride, uint8_t* uyvy, int32_t uyvy_stride,
                        uint8_t* alpha, int32_t alpha_stride, int32_t width, int32_t height, bool* opaque);
void rgba_to_uyva_bt709_alias(const uint8_t* source, int32_t source_stride, uint8_t* uyvy, int32_t uyvy_stride,
                              uint8_t* alpha, int32_t alpha_stride, int32_t width, int32_t height, bool* opaque);
void rgba_to_uyva_bt601(const uint8_t* source, int32_t source_stride, uint8_t* uyvy, int32_t uyvy_stride,
                        uint8_t* alpha, int32_t alpha_stride, int32_t width, int32_t height, bool* opaque);

}  // namespace fxlib
