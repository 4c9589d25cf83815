#pragma once
// The per-pixel rules of the grey and alpha-range expansions, and the row
// forms that the entries run: the baseline rows (the named row kernels) and
// the AVX2 rows, which take 16 grey or 8 alpha pixels a step and leave the
// rest to the baseline row. Both give the same bytes for every pixel.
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

// The AVX2 rows for the four alignment cases (_aa, _au, _ua, _uu order).
extern const row_fn gray_rows_avx2[4];
extern const row_fn alpha_rows_avx2[4];

}  // namespace fxlib::expand_detail
