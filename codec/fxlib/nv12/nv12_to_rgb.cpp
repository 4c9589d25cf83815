/*
 * Converts NV12 to 32-bit BGRA or RGBA through one template that fixes the matrix and the channel
 * order at compile time. The template describes the buffers as a picture, obtains a matching row
 * function and hands both to walk_420. The exported bt601 and bt709 functions only instantiate it,
 * and the two selectors choose between those at run time without converting anything themselves.
 */
#include "codec/fxlib/nv12/nv12_to_rgb.h"

#include "codec/fxlib/frame/alignment.h"
#include "codec/fxlib/yuv_to_rgb/picture_walk.h"
#include "codec/fxlib/yuv_to_rgb/rgb_rows.h"

namespace fxlib {
namespace {

// The planar 4:2:0 conversion with the chroma read as Cb,Cr pairs. The
// source is read 8 or 16 bytes at a time with loads that need no alignment,
// so only the destination's alignment changes the code.
template <rgb_matrix M, rgb_order O>
void nv12_to_rgb(const uint8_t* y, int32_t y_stride, const uint8_t* cbcr, int32_t cbcr_stride, uint8_t* destination,
                 int32_t destination_stride, int32_t width, int32_t height)
{
    const detail::picture p =
        detail::semi_planar_picture(y, y_stride, cbcr, cbcr_stride, destination, destination_stride, width, height);
    const bool aligned_store = is_aligned16(destination, destination_stride);
    // The interleaved layout and opaque alpha are fixed here, M and O vary by instantiation and
    // aligned_store by call, so the row function is looked up anew for each picture.
    walk_420(p, detail::rgb_rows_for({detail::chroma_layout::interleaved, M, O, detail::alpha_source::opaque,
                                      aligned_store}));
}

}  // namespace

void nv12_to_bgra_bt601(const uint8_t* y, int32_t ys, const uint8_t* c, int32_t cs, uint8_t* d, int32_t ds, int32_t w,
                        int32_t h)
{
    nv12_to_rgb<rgb_matrix::bt601, rgb_order::bgra>(y, ys, c, cs, d, ds, w, h);
}

void nv12_to_bgra_bt709(const uint8_t* y, int32_t ys, const uint8_t* c, int32_t cs, uint8_t* d, int32_t ds, int32_t w,
                        int32_t h)
{
    nv12_to_rgb<rgb_matrix::bt709, rgb_order::bgra>(y, ys, c, cs, d, ds, w, h);
}

void nv12_to_bgra(const uint8_t* y, int32_t ys, const uint8_t* c, int32_t cs, uint8_t* d, int32_t ds, int32_t w,
                  int32_t h, int32_t matrix)
{
    // No matrix value is rejected: 0, -1 and 600 take the else branch just as 709 does.
    if (matrix_from_argument(matrix) == rgb_matrix::bt601) nv12_to_bgra_bt601(y, ys, c, cs, d, ds, w, h);
    else nv12_to_bgra_bt709(y, ys, c, cs, d, ds, w, h);
}

void nv12_to_rgba_bt601(const uint8_t* y, int32_t ys, const uint8_t* c, int32_t cs, uint8_t* d, int32_t ds, int32_t w,
                        int32_t h)
{
    nv12_to_rgb<rgb_matrix::bt601, rgb_order::rgba>(y, ys, c, cs, d, ds, w, h);
}

void nv12_to_rgba_bt709(const uint8_t* y, int32_t ys, const uint8_t* c, int32_t cs, uint8_t* d, int32_t ds, int32_t w,
                        int32_t h)
{
    nv12_to_rgb<rgb_matrix::bt709, rgb_order::rgba>(y, ys, c, cs, d, ds, w, h);
}

void nv12_to_rgba(const uint8_t* y, int32_t ys, const uint8_t* c, int32_t cs, uint8_t* d, int32_t ds, int32_t w,
                  int32_t h, int32_t matrix)
{
    // Has to decide exactly as nv12_to_bgra does, so that one matrix argument means the same for
    // both channel orders.
    if (matrix_from_argument(matrix) == rgb_matrix::bt601) nv12_to_rgba_bt601(y, ys, c, cs, d, ds, w, h);
    else nv12_to_rgba_bt709(y, ys, c, cs, d, ds, w, h);
}

}  // namespace fxlib
