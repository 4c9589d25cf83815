/*
 * Halves the vertical chroma resolution with row copies alone, so every sample kept stays bit for
 * bit the same.
 */
#include "codec/fxlib/p216/p216_to_p016.h"

#include "codec/fxlib/frame/empty_picture.h"

#include <cstring>

namespace fxlib {

void p216_to_p016(const uint8_t* source_luma, int32_t source_luma_stride, const uint8_t* source_chroma,
                  int32_t source_chroma_stride, uint8_t* destination_luma, int32_t destination_luma_stride,
                  uint8_t* destination_chroma, int32_t destination_chroma_stride, int32_t width, int32_t height)
{
    if (detail::is_empty_picture(width, height)) return;
    const size_t row_bytes = size_t(width) * 2;
    // The 64-bit index widens the offset product, so a large row number times a stride cannot
    // overflow 32 bits.
    for (int64_t r = 0; r < height; ++r)
        std::memcpy(destination_luma + r * destination_luma_stride, source_luma + r * source_luma_stride, row_bytes);
    // Height 5 copies source rows 0 and 2; height 1 copies none.
    for (int64_t k = 0; k < height / 2; ++k)
        std::memcpy(destination_chroma + k * destination_chroma_stride,
                    source_chroma + 2 * k * source_chroma_stride, row_bytes);
}

}  // namespace fxlib
