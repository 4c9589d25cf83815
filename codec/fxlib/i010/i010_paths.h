#pragma once
// The I010 conversions as each instruction set runs them. The entries choose
// one per call; the AVX2 ones live in a translation unit of their own.
#include "codec/fxlib/i010/wide420_output.h"

#include <cstdint>

namespace fxlib::i010_detail {

struct source {
    const uint8_t* y;
    int32_t y_stride;
    const uint8_t* cb;
    int32_t cb_stride;
    const uint8_t* cr;
    int32_t cr_stride;
};

void packed_avx2(packed_output out, const source& s, uint8_t* dst, int32_t dst_stride, int32_t width,
                 int32_t height);
void nv12_avx2(const source& s, uint8_t* dst_y, uint8_t* dst_c, int32_t dst_stride, int32_t width, int32_t height);
void p216_avx2(const source& s, uint8_t* dst_y, int32_t dst_y_stride, uint8_t* dst_c, int32_t dst_c_stride,
               int32_t width, int32_t height);

}  // namespace fxlib::i010_detail
