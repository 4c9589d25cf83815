#pragma once
// Field interpolation and 2x vertical rescaling of images of every layout the
// toolbox reads. Each byte column is rebuilt on its own from the lines above
// and below it; destinations are sized by the caller and never checked.
#include "kelvo/bitmaps/bitmap.h"
#include "kelvo/bitmaps/bitmap_422.h"
#include "vision/export.h"

namespace Zurudezave::Optic::super_resolution {

#define ZAV_OPTIC_Y_X2_ENTRIES(IMAGE)                                        \
    static void decomb(IMAGE& image);                                        \
    static void decomb(const IMAGE& source, IMAGE& destination);             \
    static void rescale(const IMAGE& source, IMAGE& destination, bool top_field); \
    static void f0_to_f1(const IMAGE& source, IMAGE& destination);           \
    static void f1_to_f0(const IMAGE& source, IMAGE& destination);

struct ZURUDEZAVE_OPTIC_API y_x2 {
    ZAV_OPTIC_Y_X2_ENTRIES(Kelvo::Bitmaps::bitmap<Kelvo::Bitmaps::pixel_y_u8>)
    ZAV_OPTIC_Y_X2_ENTRIES(Kelvo::Bitmaps::bitmap<Kelvo::Bitmaps::pixel_a_u8>)
    ZAV_OPTIC_Y_X2_ENTRIES(Kelvo::Bitmaps::bitmap<Kelvo::Bitmaps::pixel_cb_u8>)
    ZAV_OPTIC_Y_X2_ENTRIES(Kelvo::Bitmaps::bitmap<Kelvo::Bitmaps::pixel_cr_u8>)
    ZAV_OPTIC_Y_X2_ENTRIES(Kelvo::Bitmaps::bitmap<Kelvo::Bitmaps::pixel_cbcr_u8>)
    ZAV_OPTIC_Y_X2_ENTRIES(Kelvo::Bitmaps::bitmap<Kelvo::Bitmaps::pixel_ycbcra_u8>)
    ZAV_OPTIC_Y_X2_ENTRIES(Kelvo::Bitmaps::bitmap<Kelvo::Bitmaps::pixel_bgra_u8>)
    ZAV_OPTIC_Y_X2_ENTRIES(Kelvo::Bitmaps::bitmap_422<Kelvo::Bitmaps::pixel_ycbcr_u8>)
};

#undef ZAV_OPTIC_Y_X2_ENTRIES

}  // namespace Zurudezave::Optic::super_resolution
