#pragma once
// The picture walk both expansion entries share: variant by alignment, one
// run when the picture has one row or tight strides (and the run fits a
// 32-bit count), else row by row.
#include "codec/fxlib/expand/expand_rows.h"
#include "codec/fxlib/frame/alignment.h"
#include "codec/fxlib/frame/empty_picture.h"

#include <limits>

namespace fxlib::expand_detail {

inline void expand_picture(const row_fn (&rows)[4], int source_bytes,
                           const uint8_t* src, int32_t src_stride, uint8_t* dst, int32_t dst_stride, int32_t width,
                           int32_t height)
{
    if (detail::is_empty_picture(width, height)) return;
    const int v = int(pick_variant(is_aligned16(src, src_stride), is_aligned16(dst, dst_stride)));
    const row_fn f = rows[v];
    const int64_t pixels = int64_t(width) * height;
    if (height == 1 || (src_stride == int64_t(width) * source_bytes && dst_stride == int64_t(width) * 4 &&
                        pixels <= std::numeric_limits<int32_t>::max())) {
        f(src, dst, int32_t(pixels));
        return;
    }
    for (int32_t r = 0; r < height; ++r) f(src + int64_t(r) * src_stride, dst + int64_t(r) * dst_stride, width);
}

}  // namespace fxlib::expand_detail
