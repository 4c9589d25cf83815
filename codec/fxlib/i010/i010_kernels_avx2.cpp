// The I010 conversions on AVX2: the same walks as the baseline path, with
// steps twice as wide (and the baseline steps and pixel pairs for the rest).
#include "codec/fxlib/i010/i010_paths.h"
#include "codec/fxlib/i010/i010_rows.h"

namespace fxlib::i010_detail {

void packed_avx2(packed_output out, const source& s, uint8_t* dst, int32_t dst_stride, int32_t width,
                 int32_t height)
{
    i010_packed<avx2_path>(out, s, dst, dst_stride, width, height);
}

void nv12_avx2(const source& s, uint8_t* dst_y, uint8_t* dst_c, int32_t dst_stride, int32_t width, int32_t height)
{
    i010_nv12<avx2_path>(s, dst_y, dst_c, dst_stride, width, height);
}

void p216_avx2(const source& s, uint8_t* dst_y, int32_t dst_y_stride, uint8_t* dst_c, int32_t dst_c_stride,
               int32_t width, int32_t height)
{
    i010_p216<avx2_path>(s, dst_y, dst_y_stride, dst_c, dst_c_stride, width, height);
}

}  // namespace fxlib::i010_detail
