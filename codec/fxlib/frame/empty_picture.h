#pragma once
// The test every picture entry makes before it looks at a stride: a picture
// with a width or a height of 0 or less has no pixels, and nothing of it is
// read or written. It has to come first: with both counts negative the pixel
// count is positive, and strides of that negative row length equal the row
// length, so the contiguity tests alone would take it for one long run.
#include <cstdint>

namespace fxlib::detail {

inline bool is_empty_picture(int32_t width, int32_t height) { return width <= 0 || height <= 0; }

}  // namespace fxlib::detail
