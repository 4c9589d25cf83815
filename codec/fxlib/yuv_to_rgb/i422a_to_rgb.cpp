/*
 * Turns planar 4:2:2 pictures with an alpha plane into 32-bit pixels by binding each public name
 * to one matrix and byte order, then handing the work to the shared row functions. Whole-picture
 * entries pack their arguments into a picture, and walk_422 feeds the chosen row function row by
 * row or once for the whole run. Row kernels skip the walk and fill a single row_set themselves.
 * No state is kept between calls, and the pixel arithmetic is all in the row functions.
 */
#include "codec/fxlib/yuv_to_rgb/i422a_to_rgb.h"

#include "codec/fxlib/frame/alignment.h"
#include "codec/fxlib/yuv_to_rgb/picture_walk.h"
#include "codec/fxlib/yuv_to_rgb/rgb_rows.h"

namespace fxlib {
namespace {

using detail::alpha_source;
using detail::chroma_layout;

// Only the destination's alignment changes the code: the source is read with
// loads that need no alignment.
template <rgb_matrix M, rgb_order O>
void i422a_to_rgb(const uint8_t* y, int32_t y_stride, const uint8_t* cb, int32_t cb_stride, const uint8_t* cr,
                  int32_t cr_stride, const uint8_t* a, int32_t a_stride, uint8_t* destination,
                  int32_t destination_stride, int32_t width, int32_t height)
{
    // Filled by position, so the order must match the fields of picture: swapping the Cb and Cr
    // arguments would still compile and exchange the two chroma planes.
    const detail::picture p{y,           y_stride,           cb,    cb_stride, cr, cr_stride, a, a_stride,
                            destination, destination_stride, width, height};
    // The stride counts as well as the address, since row n starts at destination + n x stride:
    // with a stride of 24, row 1 would be off a 16-byte boundary even if row 0 is on one.
    const bool aligned_store = is_aligned16(destination, destination_stride);
    // The true adds the alpha stride to the back-to-back test. A 4 x 2 picture with strides 4, 2,
    // 2, 4 and 16 becomes one call of 4 pairs, which fits the 8-pixel step; as separate rows it
    // would be two calls of 2 single pairs.
    walk_422(p, is_contiguous_422(p, true),
             detail::rgb_rows_for({chroma_layout::planar, M, O, alpha_source::plane, aligned_store}));
}

// AlignedStore is the caller's promise and is not checked here. A misaligned destination can fault
// in the aligned store, and under AVX2 only the 8-pixel remainder step uses that store, so a count
// of 16 would not reveal the mistake while a count of 8 could.
template <rgb_matrix M, rgb_order O, bool AlignedStore>
void i422a_row(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, const uint8_t* a, uint8_t* destination,
               int32_t count)
{
    // Counts of 0, 1 or below hold no whole pair, so they return before a row function is looked
    // up.
    if (count < 2) return;
    // The defaults matter: rows stays 1, so the row function visits index 0 and never the null
    // second row.
    detail::row_set r;
    r.y[0] = y;
    r.a[0] = a;
    r.d[0] = destination;
    r.c0 = cb;
    r.c1 = cr;
    // Rounds down to whole pairs. A count of 27 gives 13 pairs: one 16-pixel step, one 8-pixel
    // step and one single pair, 26 pixels or 104 bytes in all, and pixel 26 is left alone.
    r.pairs = count / 2;
    // The lookup runs on every call, so a kernel follows the instruction set active at that
    // moment.
    detail::rgb_rows_for({chroma_layout::planar, M, O, alpha_source::plane, AlignedStore})(r);
}

// Short names for the template arguments below; bt601 is also what the two matrix selectors
// compare against.
constexpr auto bt709 = rgb_matrix::bt709;
constexpr auto bt601 = rgb_matrix::bt601;
constexpr auto bgra = rgb_order::bgra;
constexpr auto rgba = rgb_order::rgba;

}  // namespace

void i422a_to_bgra_bt709(const uint8_t* y, int32_t ys, const uint8_t* cb, int32_t cbs, const uint8_t* cr, int32_t crs,
                         const uint8_t* a, int32_t as, uint8_t* d, int32_t ds, int32_t w, int32_t h)
{
    i422a_to_rgb<bt709, bgra>(y, ys, cb, cbs, cr, crs, a, as, d, ds, w, h);
}

void i422a_to_bgra_bt601(const uint8_t* y, int32_t ys, const uint8_t* cb, int32_t cbs, const uint8_t* cr, int32_t crs,
                         const uint8_t* a, int32_t as, uint8_t* d, int32_t ds, int32_t w, int32_t h)
{
    i422a_to_rgb<bt601, bgra>(y, ys, cb, cbs, cr, crs, a, as, d, ds, w, h);
}

// The matrix is chosen once per picture, at run time; an unrecognised value still converts, as
// BT.709.
void i422a_to_bgra(const uint8_t* y, int32_t ys, const uint8_t* cb, int32_t cbs, const uint8_t* cr, int32_t crs,
                   const uint8_t* a, int32_t as, uint8_t* d, int32_t ds, int32_t w, int32_t h, int32_t matrix)
{
    if (matrix_from_argument(matrix) == bt601) i422a_to_bgra_bt601(y, ys, cb, cbs, cr, crs, a, as, d, ds, w, h);
    else i422a_to_bgra_bt709(y, ys, cb, cbs, cr, crs, a, as, d, ds, w, h);
}

// Against the BGRA entry only bytes 0 and 2 of each pixel trade places; green and alpha keep bytes
// 1 and 3.
void i422a_to_rgba_bt709(const uint8_t* y, int32_t ys, const uint8_t* cb, int32_t cbs, const uint8_t* cr, int32_t crs,
                         const uint8_t* a, int32_t as, uint8_t* d, int32_t ds, int32_t w, int32_t h)
{
    i422a_to_rgb<bt709, rgba>(y, ys, cb, cbs, cr, crs, a, as, d, ds, w, h);
}

// Only the second suffix letter selects code: _aa and _ua share the aligned-store instantiation,
// _au and _uu the unaligned one.
void i422a_to_bgra_bt709_aa(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, const uint8_t* a, uint8_t* d,
                            int32_t n)
{
    i422a_row<bt709, bgra, true>(y, cb, cr, a, d, n);
}
void i422a_to_bgra_bt709_au(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, const uint8_t* a, uint8_t* d,
                            int32_t n)
{
    i422a_row<bt709, bgra, false>(y, cb, cr, a, d, n);
}
void i422a_to_bgra_bt709_ua(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, const uint8_t* a, uint8_t* d,
                            int32_t n)
{
    i422a_row<bt709, bgra, true>(y, cb, cr, a, d, n);
}
void i422a_to_bgra_bt709_uu(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, const uint8_t* a, uint8_t* d,
                            int32_t n)
{
    i422a_row<bt709, bgra, false>(y, cb, cr, a, d, n);
}
void i422a_to_bgra_bt601_aa(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, const uint8_t* a, uint8_t* d,
                            int32_t n)
{
    i422a_row<bt601, bgra, true>(y, cb, cr, a, d, n);
}
void i422a_to_bgra_bt601_au(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, const uint8_t* a, uint8_t* d,
                            int32_t n)
{
    i422a_row<bt601, bgra, false>(y, cb, cr, a, d, n);
}
void i422a_to_bgra_bt601_ua(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, const uint8_t* a, uint8_t* d,
                            int32_t n)
{
    i422a_row<bt601, bgra, true>(y, cb, cr, a, d, n);
}
void i422a_to_bgra_bt601_uu(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, const uint8_t* a, uint8_t* d,
                            int32_t n)
{
    i422a_row<bt601, bgra, false>(y, cb, cr, a, d, n);
}
void i422a_to_rgba_bt709_aa(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, const uint8_t* a, uint8_t* d,
                            int32_t n)
{
    i422a_row<bt709, rgba, true>(y, cb, cr, a, d, n);
}
void i422a_to_rgba_bt709_au(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, const uint8_t* a, uint8_t* d,
                            int32_t n)
{
    i422a_row<bt709, rgba, false>(y, cb, cr, a, d, n);
}
void i422a_to_rgba_bt709_ua(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, const uint8_t* a, uint8_t* d,
                            int32_t n)
{
    i422a_row<bt709, rgba, true>(y, cb, cr, a, d, n);
}
void i422a_to_rgba_bt709_uu(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, const uint8_t* a, uint8_t* d,
                            int32_t n)
{
    i422a_row<bt709, rgba, false>(y, cb, cr, a, d, n);
}

// The one user of the BT.601 RGBA instantiation; that pairing has no row kernels here.
void i422_alpha_to_rgba_bt601(const uint8_t* y, int32_t ys, const uint8_t* cb, int32_t cbs, const uint8_t* cr,
                              int32_t crs, const uint8_t* a, int32_t as, uint8_t* d, int32_t ds, int32_t w, int32_t h)
{
    i422a_to_rgb<bt601, rgba>(y, ys, cb, cbs, cr, crs, a, as, d, ds, w, h);
}

// Same instantiation as i422a_to_rgba_bt709, so a change to the template reaches both names.
void i422_alpha_to_rgba_bt709(const uint8_t* y, int32_t ys, const uint8_t* cb, int32_t cbs, const uint8_t* cr,
                              int32_t crs, const uint8_t* a, int32_t as, uint8_t* d, int32_t ds, int32_t w, int32_t h)
{
    i422a_to_rgb<bt709, rgba>(y, ys, cb, cbs, cr, crs, a, as, d, ds, w, h);
}

void i422_alpha_to_rgba(const uint8_t* y, int32_t ys, const uint8_t* cb, int32_t cbs, const uint8_t* cr, int32_t crs,
                        const uint8_t* a, int32_t as, uint8_t* d, int32_t ds, int32_t w, int32_t h, int32_t matrix)
{
    if (matrix_from_argument(matrix) == bt601) i422_alpha_to_rgba_bt601(y, ys, cb, cbs, cr, crs, a, as, d, ds, w, h);
    else i422_alpha_to_rgba_bt709(y, ys, cb, cbs, cr, crs, a, as, d, ds, w, h);
}

// Likewise shares its instantiation with i422a_to_bgra_bt709.
void i422_alpha_to_bgra_bt709(const uint8_t* y, int32_t ys, const uint8_t* cb, int32_t cbs, const uint8_t* cr,
                              int32_t crs, const uint8_t* a, int32_t as, uint8_t* d, int32_t ds, int32_t w, int32_t h)
{
    i422a_to_rgb<bt709, bgra>(y, ys, cb, cbs, cr, crs, a, as, d, ds, w, h);
}

}  // namespace fxlib
