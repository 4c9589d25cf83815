/*
 * Converts a whole NV12 picture to packed UYVY or YUVA: both planes and the destination are
 * described as one picture, two 16-byte alignment tests and the active instruction set pick a row
 * function, and walk_420 applies it down the picture.
 */
#include "codec/fxlib/nv12/nv12_to_packed.h"

#include "codec/fxlib/frame/alignment.h"
#include "codec/fxlib/nv12/packed_rows.h"

namespace fxlib {

void nv12_to_uyvy(const uint8_t* y, int32_t y_stride, const uint8_t* cbcr, int32_t cbcr_stride, uint8_t* destination,
                  int32_t destination_stride, int32_t width, int32_t height)
{
    const detail::picture p =
        detail::semi_planar_picture(y, y_stride, cbcr, cbcr_stride, destination, destination_stride, width, height);
    // The flags become template arguments of the row function. True selects aligned 128-bit loads
    // or stores, which fault off a 16-byte boundary, so a test must cover every pointer and stride
    // it speaks for.
    walk_420(p, detail::nv12_packed_rows_for(detail::nv12_packed::uyvy,
                                             is_aligned16_2planes_packed(y, y_stride, cbcr, cbcr_stride),
                                             is_aligned16_packed(destination, destination_stride)));
}

void nv12_to_yuva(const uint8_t* y, int32_t y_stride, const uint8_t* cbcr, int32_t cbcr_stride, uint8_t* destination,
                  int32_t destination_stride, int32_t width, int32_t height)
{
    const detail::picture p =
        detail::semi_planar_picture(y, y_stride, cbcr, cbcr_stride, destination, destination_stride, width, height);
    walk_420(p, detail::nv12_packed_rows_for(detail::nv12_packed::yuva,
                                             is_aligned16_2planes(y, y_stride, cbcr, cbcr_stride),
                                             is_aligned16(destination, destination_stride)));
}

}  // namespace fxlib
