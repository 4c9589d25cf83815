#pragma once
// Whole-image conversions between packed 4:2:2 Y'CbCr and planar or
// semi-planar layouts. They only move bytes (one variant rescales them); no
// colour matrix is involved and chroma is never filtered: 4:2:0 takes the upper
// line's chroma of each line pair, packing repeats it on both lines. Only whole
// pairs are converted, so with an odd width the last pixel is written nowhere.
// The caller allocates the destinations (luma width × height, chroma half the
// width and, for 4:2:0, half the height); nothing is written outside any plane.
#include "kelvo/bitmaps/bitmap.h"
#include "kelvo/bitmaps/bitmap_422.h"
#include "kelvo/bitmaps/export.h"

namespace Kelvo::Bitmaps {

using image_422 = bitmap_422<pixel_ycbcr_u8>;

KELVO_BITMAPS_API void convert_image_ycbcr__to__y_cbcr_422(const image_422& src, bitmap<pixel_y_u8>& y,
                                                           bitmap<pixel_cbcr_u8>& cbcr);
KELVO_BITMAPS_API void convert_image_ycbcr__to__y_cbcr_420(const image_422& src, bitmap<pixel_y_u8>& y,
                                                           bitmap<pixel_cbcr_u8>& cbcr);
KELVO_BITMAPS_API void convert_image_ycbcr__to__y_cb_cr_420(const image_422& src, bitmap<pixel_y_u8>& y,
                                                            bitmap<pixel_cb_u8>& cb, bitmap<pixel_cr_u8>& cr);
// As the plain split, with studio range expanded to full range.
KELVO_BITMAPS_API void convert_image_ycbcr__to__y_cb_cr_420_JPEG(const image_422& src, bitmap<pixel_y_u8>& y,
                                                                 bitmap<pixel_cb_u8>& cb, bitmap<pixel_cr_u8>& cr);
KELVO_BITMAPS_API void convert_image_ycbcr__to__y_cb_cr_420_ex(const image_422& src, bitmap<pixel_y_u8>& y,
                                                               bitmap<pixel_cb_u8>& cb, bitmap<pixel_cr_u8>& cr,
                                                               bool full_range);
KELVO_BITMAPS_API void convert_image_ycbcr_a__to__ya_cbcr_422(const image_422& src, const bitmap<pixel_a_u8>& alpha,
                                                              bitmap<pixel_ya_u8>& ya, bitmap<pixel_cbcr_u8>& cbcr);
KELVO_BITMAPS_API void convert_image_ycbcr_a__to__ya_cbcr_420(const image_422& src, const bitmap<pixel_a_u8>& alpha,
                                                              bitmap<pixel_ya_u8>& ya, bitmap<pixel_cbcr_u8>& cbcr);
KELVO_BITMAPS_API void convert_image_y_cb_cr_420__to__ycbcr_422(const bitmap<pixel_y_u8>& y,
                                                                const bitmap<pixel_cb_u8>& cb,
                                                                const bitmap<pixel_cr_u8>& cr, image_422& dst);
// Writes the alpha plane into the A bytes of dst; an empty dst is first given
// the plane's size (B, G and R then unset).
KELVO_BITMAPS_API void take_alpha_channel_from(bitmap<pixel_bgra_u8>& dst, const bitmap<pixel_a_u8>& alpha);

}  // namespace Kelvo::Bitmaps
