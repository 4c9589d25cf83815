#pragma once
// The P216 to RGBA rows on AVX2, in a translation unit of their own; the
// entry chooses them when the processor has AVX2.
#include <cstdint>

namespace fxlib::p216_rgba_detail {

void rows_avx2(const uint8_t* luma, int32_t luma_stride, const uint8_t* chroma, int32_t chroma_stride,
               uint8_t* destination, int32_t destination_stride, int32_t width, int32_t height);

}  // namespace fxlib::p216_rgba_detail
