/*
 * Converts UYVY with a separate alpha plane to 4-byte BGRA or RGBA, in BT.709 or BT.601. A
 * selector picks the matrix and calls a picture entry, which hands its table of four kernels to
 * convert. That function describes the planes, picks one kernel by alignment and lets walk_pairs
 * feed it runs of pixels. Each kernel is one instantiation of uyvy_rgb_row, so the arithmetic
 * lives there and this code only binds choices. No state is kept between calls.
 */
#include "codec/fxlib/uyvy_to_rgb/uyva_to_rgb.h"

#include "codec/fxlib/uyvy_to_rgb/pair_entry_walk.h"
#include "codec/fxlib/uyvy_to_rgb/uyvy_rgb_row.h"

namespace fxlib {
namespace {

using row_fn = void (*)(const uint8_t*, const uint8_t*, uint8_t*, int32_t);

// The four alignment variants of one entry, in the order of fxlib::variant.
struct row_set {
    // Indexed by int(variant), so an initializer must list _aa, _au, _ua, _uu in that order; a
    // swap would hand unaligned pointers to a kernel built for aligned ones.
    row_fn kernels[4];
};

void convert(const row_set& set, const uint8_t* picture, int32_t picture_stride, const uint8_t* alpha,
             int32_t alpha_stride, uint8_t* output, int32_t output_stride, int32_t width, int32_t height)
{
    // The picture comes first and alpha second in all three arrays, and the lambda below relies on
    // it when it reads row[0] and row[1].
    const uint8_t* const sources[2] = {picture, alpha};
    const int32_t strides[2] = {picture_stride, alpha_stride};
    // UYVY takes 2 bytes a pixel, alpha 1 and the output 4, so rows of 6 pixels without padding
    // have strides of 12, 6 and 24.
    const int32_t pixel_bytes[2] = {2, 1};
    const detail::pair_picture p{sources, strides, pixel_bytes, 2, output, output_stride, 4, width, height};
    // Chosen once for the whole picture, so the alignment it stands for has to hold at the start
    // of every run; that is why strides count as well as pointers.
    const row_fn kernel = set.kernels[int(detail::variant_of(p))];
    detail::walk_pairs(p, [kernel](const uint8_t* const* row, uint8_t* out, int32_t count) {
        kernel(row[0], row[1], out, count);
    });
}

// Fixes the Alpha argument of uyvy_rgb_row to true, so that the fourth byte is read from the
// plane. SA selects the form of the picture loads only; alpha is fetched 8 bytes at a time by
// load8, which has no aligned form to choose.
template <rgb_matrix M, rgb_order O, bool SA, bool DA>
void row(const uint8_t* picture, const uint8_t* alpha, uint8_t* output, int32_t count)
{
    uyvy_rgb_row<M, O, true, SA, DA>(picture, alpha, output, count);
}

constexpr auto bt709 = rgb_matrix::bt709;
constexpr auto bt601 = rgb_matrix::bt601;
constexpr auto bgra = rgb_order::bgra;
constexpr auto rgba = rgb_order::rgba;

}  // namespace

// A count of 10 runs one 8-pixel step and one pair; a count below 2 writes nothing. Picture and
// output must both be 16-byte aligned here, and each step moves them by 16 and 32 bytes, which
// keeps them so.
void uyva_to_bgra_bt709_aa(const uint8_t* p, const uint8_t* a, uint8_t* o, int32_t n)
{
    row<bt709, bgra, true, true>(p, a, o, n);
}
// Aligned picture loads with unaligned stores.
void uyva_to_bgra_bt709_au(const uint8_t* p, const uint8_t* a, uint8_t* o, int32_t n)
{
    row<bt709, bgra, true, false>(p, a, o, n);
}
// Unaligned picture loads with aligned stores.
void uyva_to_bgra_bt709_ua(const uint8_t* p, const uint8_t* a, uint8_t* o, int32_t n)
{
    row<bt709, bgra, false, true>(p, a, o, n);
}
void uyva_to_bgra_bt709_uu(const uint8_t* p, const uint8_t* a, uint8_t* o, int32_t n)
{
    row<bt709, bgra, false, false>(p, a, o, n);
}
void uyva_to_bgra_bt601_aa(const uint8_t* p, const uint8_t* a, uint8_t* o, int32_t n)
{
    row<bt601, bgra, true, true>(p, a, o, n);
}
void uyva_to_bgra_bt601_au(const uint8_t* p, const uint8_t* a, uint8_t* o, int32_t n)
{
    row<bt601, bgra, true, false>(p, a, o, n);
}
void uyva_to_bgra_bt601_ua(const uint8_t* p, const uint8_t* a, uint8_t* o, int32_t n)
{
    row<bt601, bgra, false, true>(p, a, o, n);
}
void uyva_to_bgra_bt601_uu(const uint8_t* p, const uint8_t* a, uint8_t* o, int32_t n)
{
    row<bt601, bgra, false, false>(p, a, o, n);
}
// The RGBA kernels differ from the BGRA ones only in which of red and blue goes to byte 0 and
// which to byte 2; green and alpha keep their places.
void uyva_to_rgba_bt709_aa(const uint8_t* p, const uint8_t* a, uint8_t* o, int32_t n)
{
    row<bt709, rgba, true, true>(p, a, o, n);
}
void uyva_to_rgba_bt709_au(const uint8_t* p, const uint8_t* a, uint8_t* o, int32_t n)
{
    row<bt709, rgba, true, false>(p, a, o, n);
}
void uyva_to_rgba_bt709_ua(const uint8_t* p, const uint8_t* a, uint8_t* o, int32_t n)
{
    row<bt709, rgba, false, true>(p, a, o, n);
}
void uyva_to_rgba_bt709_uu(const uint8_t* p, const uint8_t* a, uint8_t* o, int32_t n)
{
    row<bt709, rgba, false, false>(p, a, o, n);
}
void uyva_to_rgba_bt601_aa(const uint8_t* p, const uint8_t* a, uint8_t* o, int32_t n)
{
    row<bt601, rgba, true, true>(p, a, o, n);
}
void uyva_to_rgba_bt601_au(const uint8_t* p, const uint8_t* a, uint8_t* o, int32_t n)
{
    row<bt601, rgba, true, false>(p, a, o, n);
}
void uyva_to_rgba_bt601_ua(const uint8_t* p, const uint8_t* a, uint8_t* o, int32_t n)
{
    row<bt601, rgba, false, true>(p, a, o, n);
}
void uyva_to_rgba_bt601_uu(const uint8_t* p, const uint8_t* a, uint8_t* o, int32_t n)
{
    row<bt601, rgba, false, false>(p, a, o, n);
}

namespace {

// The tables follow the order of fxlib::variant, source letter first: index 1 is the aligned
// source with the unaligned output.
constexpr row_set bgra_bt709{{uyva_to_bgra_bt709_aa, uyva_to_bgra_bt709_au,
                              uyva_to_bgra_bt709_ua, uyva_to_bgra_bt709_uu}};
constexpr row_set bgra_bt601{{uyva_to_bgra_bt601_aa, uyva_to_bgra_bt601_au,
                              uyva_to_bgra_bt601_ua, uyva_to_bgra_bt601_uu}};
constexpr row_set rgba_bt709{{uyva_to_rgba_bt709_aa, uyva_to_rgba_bt709_au,
                              uyva_to_rgba_bt709_ua, uyva_to_rgba_bt709_uu}};
constexpr row_set rgba_bt601{{uyva_to_rgba_bt601_aa, uyva_to_rgba_bt601_au,
                              uyva_to_rgba_bt601_ua, uyva_to_rgba_bt601_uu}};

}  // namespace

void uyva_to_bgra_bt709(const uint8_t* p, int32_t ps, const uint8_t* a, int32_t as, uint8_t* o, int32_t os,
                        int32_t w, int32_t h)
{
    convert(bgra_bt709, p, ps, a, as, o, os, w, h);
}
void uyva_to_bgra_bt601(const uint8_t* p, int32_t ps, const uint8_t* a, int32_t as, uint8_t* o, int32_t os,
                        int32_t w, int32_t h)
{
    convert(bgra_bt601, p, ps, a, as, o, os, w, h);
}
void uyva_to_rgba_bt709(const uint8_t* p, int32_t ps, const uint8_t* a, int32_t as, uint8_t* o, int32_t os,
                        int32_t w, int32_t h)
{
    convert(rgba_bt709, p, ps, a, as, o, os, w, h);
}
void uyva_to_rgba_bt601(const uint8_t* p, int32_t ps, const uint8_t* a, int32_t as, uint8_t* o, int32_t os,
                        int32_t w, int32_t h)
{
    convert(rgba_bt601, p, ps, a, as, o, os, w, h);
}

void uyva_to_bgra(const uint8_t* p, int32_t ps, const uint8_t* a, int32_t as, uint8_t* o, int32_t os,
                  int32_t w, int32_t h, int32_t matrix)
{
    // The argument is reduced to one of two matrices before the comparison, so an unknown number
    // such as 0 ends in the BT.709 branch.
    if (matrix_from_argument(matrix) == bt601) uyva_to_bgra_bt601(p, ps, a, as, o, os, w, h);
    else uyva_to_bgra_bt709(p, ps, a, as, o, os, w, h);
}
void uyva_to_rgba(const uint8_t* p, int32_t ps, const uint8_t* a, int32_t as, uint8_t* o, int32_t os,
                  int32_t w, int32_t h, int32_t matrix)
{
    if (matrix_from_argument(matrix) == bt601) uyva_to_rgba_bt601(p, ps, a, as, o, os, w, h);
    else uyva_to_rgba_bt709(p, ps, a, as, o, os, w, h);
}

}  // namespace fxlib
