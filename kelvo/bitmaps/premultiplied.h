#pragma once
// Removal of premultiplied alpha from 8-bit BGRA images, with a guess of how
// an image was premultiplied.
#include <cstdint>

#include "kelvo/bitmaps/bitmap.h"
#include "kelvo/bitmaps/export.h"

namespace Kelvo::Bitmaps::premultiplied {

enum e_premult_type : int {
    over_black = 0,  // colours multiplied by alpha
    over_white = 1,  // c = c_straight · a / 255 + 255 − a
    straight = 2,    // not premultiplied
};

// Decided by the first fully transparent pixel: bright means over white.
KELVO_BITMAPS_API e_premult_type guess(const bitmap<pixel_bgra_u8>& image);

KELVO_BITMAPS_API void undo(bitmap<pixel_bgra_u8>& image);
KELVO_BITMAPS_API void undo(bitmap<pixel_bgra_u8>& image, e_premult_type type);
KELVO_BITMAPS_API void undo(bitmap<pixel_bgra_u8>& target, const bitmap<pixel_bgra_u8>& source);
KELVO_BITMAPS_API void undo(bitmap<pixel_bgra_u8>& target, const bitmap<pixel_bgra_u8>& source, e_premult_type type);

// 255 · 65536 / a rounded, for a = 1 … 255 (entry 0 unused).
KELVO_BITMAPS_API const std::int32_t* reciprocal_table();

}  // namespace Kelvo::Bitmaps::premultiplied
