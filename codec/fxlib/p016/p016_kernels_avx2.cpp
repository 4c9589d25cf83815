// The P016 conversions on AVX2: the same walks as the baseline path, with
// steps twice as wide (and the baseline steps and scalar units for the rest).
#include "codec/fxlib/p016/p016_paths.h"
#include "codec/fxlib/p016/p016_rows.h"

namespace fxlib::p016_detail {

void packed_avx2(packed_output out, const source& s, uint8_t* dst, int32_t dst_stride, int32_t width,
                 int32_t height)
{
    p016_packed<avx2_path>(out, s, dst, dst_stride, width, height);
}

void high_bytes_avx2(const uint8_t* src, int32_t src_stride, uint8_t* dst, int32_t dst_stride, int32_t words,
                     int32_t rows)
{
    p016_high_byte_rows<avx2_path>(src, src_stride, dst, dst_stride, words, rows);
}

void p216_avx2(const source& s, uint8_t* dst_y, int32_t dst_y_stride, uint8_t* dst_c, int32_t dst_c_stride,
               int32_t width, int32_t height)
{
    p016_p216<avx2_copy>(s, dst_y, dst_y_stride, dst_c, dst_c_stride, width, height);
}

}  // namespace fxlib::p016_detail
