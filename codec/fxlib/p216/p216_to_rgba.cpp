/*
 * Chooses the register width for the P216 to RGBA rows at run time and gives the whole picture to
 * that one path.
 */
#include "codec/fxlib/p216/p216_to_rgba.h"

#include "codec/fxlib/frame/alignment.h"
#include "codec/fxlib/frame/cpu_flags.h"
#include "codec/fxlib/frame/empty_picture.h"
#include "codec/fxlib/p216/p216_to_rgba_paths.h"
#include "codec/fxlib/p216/p216_to_rgba_row.h"

namespace fxlib {

void p216_to_rgba_bt2020(const uint8_t* l, int32_t ls, const uint8_t* c, int32_t cs, uint8_t* d, int32_t ds,
                         int32_t width, int32_t height)
{
    if (detail::is_empty_picture(width, height)) return;
    if (active_isa() == isa::avx2) return p216_rgba_detail::rows_avx2(l, ls, c, cs, d, ds, width, height);
    // The two alignment results become template arguments, so the load and store forms are settled
    // once per picture, outside the loops.
    simd::with_variant(is_aligned16_2planes(l, ls, c, cs), is_aligned16(d, ds), [&]<bool sa, bool da>() {
        p216_rgba_detail::convert_rows<p216_rgba_detail::lanes128, sa, da>(l, ls, c, cs, d, ds, width, height);
    });
}

}  // namespace fxlib
