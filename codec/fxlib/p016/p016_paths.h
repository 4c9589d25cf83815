#pragma once
// The P016 conversions as each instruction set runs them. The entries choose
// one per call; the AVX2 ones live in a translation unit of their own.
#include "codec/fxlib/i010/wide420_output.h"

#include <cstdint>

namespace fxlib::p016_detail {

struct source {
    const uint8_t* y;
    int32_t y_stride;
    const uint8_t* c;  // Cb,Cr word pairs
    int32_t c_stride;
};

void packed_avx2(packed_output out, const source& s, uint8_t* dst, int32_t dst_stride, int32_t width,
                 int32_t height);
// `rows` rows of `words` 16-bit words to their high bytes.
void high_bytes_avx2(const uint8_t* src, int32_t src_stride, uint8_t* dst, int32_t dst_stride, int32_t words,
                     int32_t rows);
// The P216 row copies (see p016_rows.h).
void p216_avx2(const source& s, uint8_t* dst_y, int32_t dst_y_stride, uint8_t* dst_c, int32_t dst_c_stride,
               int32_t width, int32_t height);

}  // namespace fxlib::p016_detail
