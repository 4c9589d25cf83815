#pragma once
// Drawing of a BGRA bitmap into a device context. Here a device context is a
// memory surface: what is drawn lands in its pixels, which tests (and a window
// back end) read.
#include "kelvo/bitmaps/bitmap.h"
#include "kelvo/bitmaps/export.h"

namespace Kelvo::Bitmaps {

// Stretch modes a device context knows; drawing always sets halftone.
enum e_stretch_mode : int { stretch_none = 0, HALFTONE = 4 };

struct KELVO_BITMAPS_API device_context {
    bitmap<pixel_bgra_u8> surface;
    e_stretch_mode stretch_mode = stretch_none;
};

// Stretches the whole bitmap onto the rectangle (x, y, width, height) of the
// surface, each surface pixel the average of the source pixels it covers
// (halftone); a negative width or height mirrors. Parts outside the surface
// are clipped. Always true, as the system never examines the result.
KELVO_BITMAPS_API bool draw(device_context* dc, const bitmap<pixel_bgra_u8>& image, int x, int y, int width,
                            int height);

}  // namespace Kelvo::Bitmaps
