#include "codec/fxlib/planes/plane_copy.h"

#include "codec/fxlib/frame/empty_picture.h"
#include "codec/fxlib/frame/vector_access.h"

#include <cstring>

namespace fxlib {

namespace {

// row_bytes per row over rows rows; one block copy when there is one row or
// both strides equal the row length. Alignment does not change a block copy,
// so there is no variant to pick.
void copy_rect(const uint8_t* s, int32_t ss, uint8_t* d, int32_t ds, int64_t row_bytes, int32_t rows)
{
    if (rows == 1 || (ss == row_bytes && ds == row_bytes)) {
        const int64_t bytes = row_bytes * rows;
        if (bytes > 0) std::memcpy(d, s, size_t(bytes));
        return;
    }
    if (rows <= 0 || row_bytes <= 0) return;
    for (int32_t r = 0; r < rows; ++r) std::memcpy(simd::row(d, ds, r), simd::row(s, ss, r), size_t(row_bytes));
}

}  // namespace

void copy_plane_u8(const uint8_t* source, int32_t source_stride, uint8_t* destination, int32_t destination_stride,
                   int32_t width, int32_t height)
{
    if (detail::is_empty_picture(width, height)) return;
    copy_rect(source, source_stride, destination, destination_stride, width, height);
}

void copy_plane_u16(const uint8_t* source, int32_t source_stride, uint8_t* destination,
                    int32_t destination_stride, int32_t width, int32_t height)
{
    if (detail::is_empty_picture(width, height)) return;
    copy_rect(source, source_stride, destination, destination_stride, int64_t(width) * 2, height);
}

void copy_nv12(const uint8_t* source_y, int32_t source_y_stride, const uint8_t* source_cbcr,
               int32_t source_cbcr_stride, uint8_t* destination_y, int32_t destination_y_stride,
               uint8_t* destination_cbcr, int32_t destination_cbcr_stride, int32_t width, int32_t height)
{
    if (detail::is_empty_picture(width, height)) return;
    copy_plane_u8(source_y, source_y_stride, destination_y, destination_y_stride, width, height);
    const int32_t rows = height / 2;
    const int32_t row_bytes = width / 2 * 2;
    if (rows <= 0 || row_bytes <= 0) return;
    copy_rect(source_cbcr, source_cbcr_stride, destination_cbcr, destination_cbcr_stride, row_bytes, rows);
}

void nv12_to_nv16(const uint8_t* source_y, int32_t source_y_stride, const uint8_t* source_cbcr,
                  int32_t source_cbcr_stride, uint8_t* destination_y, int32_t destination_y_stride,
                  uint8_t* destination_cbcr, int32_t destination_cbcr_stride, int32_t width, int32_t height)
{
    if (detail::is_empty_picture(width, height)) return;
    copy_plane_u8(source_y, source_y_stride, destination_y, destination_y_stride, width, height);
    const int32_t rows = height / 2;
    if (rows <= 0) return;
    const auto bytes = size_t(width);
    for (int32_t r = 0; r < rows; ++r) {
        const uint8_t* s = simd::row(source_cbcr, source_cbcr_stride, r);
        std::memcpy(simd::row(destination_cbcr, destination_cbcr_stride, 2 * r), s, bytes);
        std::memcpy(simd::row(destination_cbcr, destination_cbcr_stride, 2 * r + 1), s, bytes);
    }
    // An odd last luma row shares the last chroma row that exists.
    if (height & 1)
        std::memcpy(simd::row(destination_cbcr, destination_cbcr_stride, height - 1),
                    simd::row(source_cbcr, source_cbcr_stride, rows - 1), bytes);
}

}  // namespace fxlib
