/*
 * Converts planar 4:2:0 pictures to opaque 32-bit pixels through one template, instantiated for
 * two matrices and two byte orders. The public entries only fix those template arguments; the two
 * selectors read the matrix at run time and forward to one of them. The template bundles planes,
 * strides and size into a picture, gets a row function for the wanted format and lets walk_420
 * apply it.
 */
#include "codec/fxlib/yuv_to_rgb/i420_to_rgb.h"

#include "codec/fxlib/frame/alignment.h"
#include "codec/fxlib/yuv_to_rgb/picture_walk.h"
#include "codec/fxlib/yuv_to_rgb/rgb_rows.h"

namespace fxlib {
namespace {

// The source is read 4 and 8 bytes at a time with loads that need no
// alignment, so of the two alignment facts only the destination's changes
// the code that runs.
template <rgb_matrix M, rgb_order O>
void i420_to_rgb(const uint8_t* y, int32_t y_stride, const uint8_t* cb, int32_t cb_stride, const uint8_t* cr,
                 int32_t cr_stride, uint8_t* destination, int32_t destination_stride, int32_t width, int32_t height)
{
    // The null pointer and 0 stride fill a plane slot this format has no use for, as its alpha is
    // constant. Sizes go in unchecked, so the handling of empty pictures rests with the walk.
    const detail::picture p{y,       y_stride, cb, cb_stride, cr, cr_stride, nullptr, 0, destination,
                            destination_stride, width, height};
    const bool aligned_store = is_aligned16(destination, destination_stride);
    // The row function is chosen once per picture, before the walk, so matrix, byte order and
    // store kind need no test per row.
    walk_420(p, detail::rgb_rows_for({detail::chroma_layout::planar, M, O, detail::alpha_source::opaque,
                                      aligned_store}));
}

}  // namespace

void i420_to_bgra_bt709(const uint8_t* y, int32_t ys, const uint8_t* cb, int32_t cbs, const uint8_t* cr, int32_t crs,
                        uint8_t* d, int32_t ds, int32_t w, int32_t h)
{
    i420_to_rgb<rgb_matrix::bt709, rgb_order::bgra>(y, ys, cb, cbs, cr, crs, d, ds, w, h);
}

void i420_to_bgra_bt601(const uint8_t* y, int32_t ys, const uint8_t* cb, int32_t cbs, const uint8_t* cr, int32_t crs,
                        uint8_t* d, int32_t ds, int32_t w, int32_t h)
{
    i420_to_rgb<rgb_matrix::bt601, rgb_order::bgra>(y, ys, cb, cbs, cr, crs, d, ds, w, h);
}

void i420_to_bgra(const uint8_t* y, int32_t ys, const uint8_t* cb, int32_t cbs, const uint8_t* cr, int32_t crs,
                  uint8_t* d, int32_t ds, int32_t w, int32_t h, int32_t matrix)
{
    // Only 601 takes this branch; 709, 0 or an unknown number all end in BT.709.
    if (matrix_from_argument(matrix) == rgb_matrix::bt601) i420_to_bgra_bt601(y, ys, cb, cbs, cr, crs, d, ds, w, h);
    else i420_to_bgra_bt709(y, ys, cb, cbs, cr, crs, d, ds, w, h);
}

void i420_to_rgba_bt709(const uint8_t* y, int32_t ys, const uint8_t* cb, int32_t cbs, const uint8_t* cr, int32_t crs,
                        uint8_t* d, int32_t ds, int32_t w, int32_t h)
{
    i420_to_rgb<rgb_matrix::bt709, rgb_order::rgba>(y, ys, cb, cbs, cr, crs, d, ds, w, h);
}

void i420_to_rgba_bt601(const uint8_t* y, int32_t ys, const uint8_t* cb, int32_t cbs, const uint8_t* cr, int32_t crs,
                        uint8_t* d, int32_t ds, int32_t w, int32_t h)
{
    i420_to_rgb<rgb_matrix::bt601, rgb_order::rgba>(y, ys, cb, cbs, cr, crs, d, ds, w, h);
}

void i420_to_rgba(const uint8_t* y, int32_t ys, const uint8_t* cb, int32_t cbs, const uint8_t* cr, int32_t crs,
                  uint8_t* d, int32_t ds, int32_t w, int32_t h, int32_t matrix)
{
    if (matrix_from_argument(matrix) == rgb_matrix::bt601) i420_to_rgba_bt601(y, ys, cb, cbs, cr, crs, d, ds, w, h);
    else i420_to_rgba_bt709(y, ys, cb, cbs, cr, crs, d, ds, w, h);
}

}  // namespace fxlib
