#pragma once
// A clipped line rasteriser in 16.16 fixed point: integer steps along the
// major axis, the loop range clipped to the target, endpoints ordered along the
// major axis so a line drawn from either end touches the same pixels. Bounds
// are those of the first target (the luma plane of planar targets, the pixel
// width of 4:2:2); chroma planes are checked as well, so nothing is written
// outside any plane.
#include "kelvo/bitmaps/bitmap.h"
#include "kelvo/bitmaps/bitmap_422.h"
#include "kelvo/bitmaps/export.h"

namespace Kelvo::Bitmaps::rasterize {

// p0 and p1 point to (x, y) pairs.
KELVO_BITMAPS_API void line(bitmap<pixel_bgra_u8>& target, const int* p0, const int* p1, const pixel_bgra_u8& colour);
KELVO_BITMAPS_API void line(bitmap<pixel_bgra_u8>& target, int x0, int y0, int x1, int y1, const pixel_bgra_u8& colour);
KELVO_BITMAPS_API void line(bitmap<pixel_ycbcra_u8>& target, const int* p0, const int* p1,
                            const pixel_ycbcra_u8& colour);
KELVO_BITMAPS_API void line(bitmap<pixel_ycbcra_u8>& target, int x0, int y0, int x1, int y1,
                            const pixel_ycbcra_u8& colour);
// Colour bytes Cb, Y, Cr: Y to byte 1 (even x) or 3 (odd x) of the pair.
KELVO_BITMAPS_API void line(bitmap_422<pixel_ycbcr_u8>& target, const int* p0, const int* p1,
                            const pixel_ycbcr_u8& colour);
KELVO_BITMAPS_API void line(bitmap_422<pixel_ycbcr_u8>& target, int x0, int y0, int x1, int y1,
                            const pixel_ycbcr_u8& colour);
KELVO_BITMAPS_API void line(bitmap<pixel_y_u8>& target, const int* p0, const int* p1, const pixel_y_u8& colour);
// Planar 4:2:0: luma at (x, y), chroma at (x / 2, y / 2).
KELVO_BITMAPS_API void line(bitmap<pixel_y_u8>& y, bitmap<pixel_cb_u8>& cb, bitmap<pixel_cr_u8>& cr, const int* p0,
                            const int* p1, const pixel_ycbcr_u8& colour);
KELVO_BITMAPS_API void line(bitmap<pixel_y_u8>& y, bitmap<pixel_cb_u8>& cb, bitmap<pixel_cr_u8>& cr, int x0, int y0,
                            int x1, int y1, const pixel_ycbcr_u8& colour);
// Semi-planar 4:2:0.
KELVO_BITMAPS_API void line(bitmap<pixel_y_u8>& y, bitmap<pixel_cbcr_u8>& cbcr, const int* p0, const int* p1,
                            const pixel_ycbcr_u8& colour);
KELVO_BITMAPS_API void line(bitmap<pixel_y_u8>& y, bitmap<pixel_cbcr_u8>& cbcr, int x0, int y0, int x1, int y1,
                            const pixel_ycbcr_u8& colour);

}  // namespace Kelvo::Bitmaps::rasterize
