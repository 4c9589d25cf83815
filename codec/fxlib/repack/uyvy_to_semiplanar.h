#pragma once
// UYVY split into a luma plane and an interleaved Cb, Cr plane. Pixels go in
// pairs (4 source bytes give 2 luma bytes and one Cb, Cr pair), so the last
// pixel of an odd-width row is not converted. A height or width of 0 or less
// writes nothing. Source and destination must not overlap.
#include <cstdint>

namespace fxlib {

// NV16: one chroma row per row. One run of width x height pixels when the
// rows lie back to back (luma and chroma strides = width, source stride =
// width x 2) or there is one row; otherwise row by row.
void uyvy_to_nv16(const uint8_t* source, int32_t source_stride, uint8_t* destination_y,
                  int32_t destination_y_stride, uint8_t* destination_cbcr, int32_t destination_cbcr_stride,
                  int32_t width, int32_t height);

// NV12: every row gives its luma; rows 0, 2, 4 ... also give their chroma to
// the next chroma row (that of the odd rows is dropped, not averaged). The
// chroma plane has height / 2 rows, as in every NV12 picture here, so the
// last row of an odd height gives its luma only.
void uyvy_to_nv12(const uint8_t* source, int32_t source_stride, uint8_t* destination_y,
                  int32_t destination_y_stride, uint8_t* destination_cbcr, int32_t destination_cbcr_stride,
                  int32_t width, int32_t height);

}  // namespace fxlib
