/*
 * Converts planar 4:2:2 rows to opaque 32-bit pixels, either as whole pictures with strides or one
 * row at a time. Picture entries go through a template that builds a picture, checks whether its
 * planes are contiguous and passes both to walk_422 with a row function. The row entries skip the
 * walk: they fill a row_set themselves and call the same kind of row function directly. Matrix,
 * byte order and store alignment are settled before any pixel is converted.
 */
#include "codec/fxlib/yuv_to_rgb/i422_to_rgb.h"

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
void i422_to_rgb(const uint8_t* y, int32_t y_stride, const uint8_t* cb, int32_t cb_stride, const uint8_t* cr,
                 int32_t cr_stride, uint8_t* destination, int32_t destination_stride, int32_t width, int32_t height)
{
    const detail::picture p{y,       y_stride, cb, cb_stride, cr, cr_stride, nullptr, 0, destination,
                            destination_stride, width, height};
    // The stride counts as well as the pointer, because every row start has to be aligned for
    // aligned stores.
    const bool aligned_store = is_aligned16(destination, destination_stride);
    // Contiguous planes let the walk treat the picture as one run: at 8 x 2 with strides 8, 4, 4
    // and 32 that is 8 pairs at once instead of 4 pairs twice.
    walk_422(p, is_contiguous_422(p, false),
             detail::rgb_rows_for({chroma_layout::planar, M, O, alpha_source::opaque, aligned_store}));
}

// AlignedStore is the caller's promise about the destination; nothing here tests the pointer.
template <rgb_matrix M, bool AlignedStore>
void i422_to_bgra_row(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, uint8_t* destination, int32_t count)
{
    // Below 2 there is no whole pair, and negative counts stop here too, so pairs is at least 1
    // further down.
    if (count < 2) return;
    detail::row_set r;
    // Only index 0 of the row arrays is set, as one luma row goes to one destination row.
    r.y[0] = y;
    r.d[0] = destination;
    r.c0 = cb;
    r.c1 = cr;
    // Rounds down: a count of 5 gives 2 pairs, 16 bytes written, and the fifth pixel is left
    // alone.
    r.pairs = count / 2;
    // The lookup runs on every call, unlike in the picture entries, where one lookup serves all
    // rows.
    detail::rgb_rows_for({chroma_layout::planar, M, rgb_order::bgra, alpha_source::opaque, AlignedStore})(r);
}

}  // namespace

void i422_to_bgra_bt709(const uint8_t* y, int32_t ys, const uint8_t* cb, int32_t cbs, const uint8_t* cr, int32_t crs,
                        uint8_t* d, int32_t ds, int32_t w, int32_t h)
{
    i422_to_rgb<rgb_matrix::bt709, rgb_order::bgra>(y, ys, cb, cbs, cr, crs, d, ds, w, h);
}

void i422_to_bgra_bt601(const uint8_t* y, int32_t ys, const uint8_t* cb, int32_t cbs, const uint8_t* cr, int32_t crs,
                        uint8_t* d, int32_t ds, int32_t w, int32_t h)
{
    i422_to_rgb<rgb_matrix::bt601, rgb_order::bgra>(y, ys, cb, cbs, cr, crs, d, ds, w, h);
}

void i422_to_bgra(const uint8_t* y, int32_t ys, const uint8_t* cb, int32_t cbs, const uint8_t* cr, int32_t crs,
                  uint8_t* d, int32_t ds, int32_t w, int32_t h, int32_t matrix)
{
    if (matrix_from_argument(matrix) == rgb_matrix::bt601) i422_to_bgra_bt601(y, ys, cb, cbs, cr, crs, d, ds, w, h);
    else i422_to_bgra_bt709(y, ys, cb, cbs, cr, crs, d, ds, w, h);
}

// The first suffix letter describes the source and the second the destination. Only the second
// reaches the template, so _aa and _ua share one instantiation, as do _au and _uu.
void i422_to_bgra_bt709_aa(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, uint8_t* d, int32_t n)
{
    i422_to_bgra_row<rgb_matrix::bt709, true>(y, cb, cr, d, n);
}
void i422_to_bgra_bt709_au(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, uint8_t* d, int32_t n)
{
    i422_to_bgra_row<rgb_matrix::bt709, false>(y, cb, cr, d, n);
}
void i422_to_bgra_bt709_ua(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, uint8_t* d, int32_t n)
{
    i422_to_bgra_row<rgb_matrix::bt709, true>(y, cb, cr, d, n);
}
void i422_to_bgra_bt709_uu(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, uint8_t* d, int32_t n)
{
    i422_to_bgra_row<rgb_matrix::bt709, false>(y, cb, cr, d, n);
}
void i422_to_bgra_bt601_aa(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, uint8_t* d, int32_t n)
{
    i422_to_bgra_row<rgb_matrix::bt601, true>(y, cb, cr, d, n);
}
void i422_to_bgra_bt601_au(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, uint8_t* d, int32_t n)
{
    i422_to_bgra_row<rgb_matrix::bt601, false>(y, cb, cr, d, n);
}
// An unaligned source is fine here, but the destination must still start on a 16-byte boundary.
void i422_to_bgra_bt601_ua(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, uint8_t* d, int32_t n)
{
    i422_to_bgra_row<rgb_matrix::bt601, true>(y, cb, cr, d, n);
}
void i422_to_bgra_bt601_uu(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, uint8_t* d, int32_t n)
{
    i422_to_bgra_row<rgb_matrix::bt601, false>(y, cb, cr, d, n);
}

void i422_to_rgba_bt709(const uint8_t* y, int32_t ys, const uint8_t* cb, int32_t cbs, const uint8_t* cr, int32_t crs,
                        uint8_t* d, int32_t ds, int32_t w, int32_t h)
{
    i422_to_rgb<rgb_matrix::bt709, rgb_order::rgba>(y, ys, cb, cbs, cr, crs, d, ds, w, h);
}

void i422_to_rgba_bt601(const uint8_t* y, int32_t ys, const uint8_t* cb, int32_t cbs, const uint8_t* cr, int32_t crs,
                        uint8_t* d, int32_t ds, int32_t w, int32_t h)
{
    i422_to_rgb<rgb_matrix::bt601, rgb_order::rgba>(y, ys, cb, cbs, cr, crs, d, ds, w, h);
}

void i422_to_rgba(const uint8_t* y, int32_t ys, const uint8_t* cb, int32_t cbs, const uint8_t* cr, int32_t crs,
                  uint8_t* d, int32_t ds, int32_t w, int32_t h, int32_t matrix)
{
    // The matrix is resolved once, before the picture is walked, and the chosen entry receives the
    // other arguments unchanged.
    if (matrix_from_argument(matrix) == rgb_matrix::bt601) i422_to_rgba_bt601(y, ys, cb, cbs, cr, crs, d, ds, w, h);
    else i422_to_rgba_bt709(y, ys, cb, cbs, cr, crs, d, ds, w, h);
}

}  // namespace fxlib
