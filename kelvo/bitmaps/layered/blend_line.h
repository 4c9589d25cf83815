#pragma once
// Line kernels of the blend modes: each blends a run of source pixels onto a
// run of destination pixels, optionally through a run of mask values, with an
// opacity of 1..255. Integer arithmetic only; the compositor cuts lines into
// runs so that the kernels never test coverage per pixel.
#include <cstdint>

#include "kelvo/bitmaps/export.h"
#include "kelvo/bitmaps/layered/blend_mode.h"
#include "kelvo/bitmaps/pixel_types.h"

namespace Kelvo::Bitmaps::layered {

using blend_line_fn = void (*)(pixel_bgra_u8* dst, const pixel_bgra_u8* src, const pixel_y_u8* mask, int opacity,
                               int count);

// The kernel of a mode; pass-through draws with the normal kernel. A value
// outside the enumeration gets the normal kernel too.
KELVO_BITMAPS_API blend_line_fn blend_line(e_blend_mode mode);

// Hue in 256 steps per turn, saturation and value, each 0..255.
struct KELVO_BITMAPS_API hsv_u8 {
    int h, s, v;
};
KELVO_BITMAPS_API hsv_u8 rgb_to_hsv(int blue, int green, int red);
KELVO_BITMAPS_API void hsv_to_rgb(int h, int s, int v, int* blue, int* green, int* red);

// The dissolve pattern's generator, one for the process; drawing dissolve
// layers on several threads at once needs the caller's serialisation.
KELVO_BITMAPS_API std::uint32_t& dissolve_state();

}  // namespace Kelvo::Bitmaps::layered
