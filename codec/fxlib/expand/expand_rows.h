#pragma once
// The per-pixel rules of the grey and alpha-range expansions, which the row
// kernels' single-pixel tails apply.
#include <cstdint>

namespace fxlib::expand_detail {

// v, v, v, 255.
inline void gray_pixel(uint8_t v, uint8_t* out)
{
    out[0] = out[1] = out[2] = v;
    out[3] = 255;
}

// (301 * A - 5117) >> 8, clamped to 0..255: 17 and below give 0, 234 and
// above 255.
inline uint8_t full_range_alpha(uint8_t a)
{
    const int v = (301 * int(a) - 5117) >> 8;
    return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
}

using row_fn = void (*)(const uint8_t* source, uint8_t* destination, int32_t count);

}  // namespace fxlib::expand_detail
