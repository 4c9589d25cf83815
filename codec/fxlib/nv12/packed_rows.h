#pragma once
// The row functions of NV12 to UYVY and NV12 to YUVA for each instruction set
// and alignment variant (source rows, destination rows on 16 bytes or not).
#include "codec/fxlib/yuv_to_rgb/picture_walk.h"

namespace fxlib::detail {

enum class nv12_packed : uint8_t { uyvy, yuva };

row_fn nv12_packed_rows_sse41(nv12_packed output, bool aligned_source, bool aligned_destination);
row_fn nv12_packed_rows_avx2(nv12_packed output, bool aligned_source, bool aligned_destination);
// For the instruction set the entries run on now.
row_fn nv12_packed_rows_for(nv12_packed output, bool aligned_source, bool aligned_destination);

}  // namespace fxlib::detail
