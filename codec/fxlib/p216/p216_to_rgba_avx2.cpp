// P216 to RGBA on AVX2: the baseline step on both 128-bit lanes, 16 pixels a
// step; the baseline steps and pairs finish the row. The 256-bit loads and
// stores are unaligned, which changes no byte.
#include "codec/fxlib/p216/p216_to_rgba_paths.h"
#include "codec/fxlib/p216/p216_to_rgba_row.h"

namespace fxlib::p216_rgba_detail {

void rows_avx2(const uint8_t* l, int32_t ls, const uint8_t* c, int32_t cs, uint8_t* d, int32_t ds, int32_t width,
               int32_t height)
{
    convert_rows<lanes256, false, false>(l, ls, c, cs, d, ds, width, height);
}

}  // namespace fxlib::p216_rgba_detail
