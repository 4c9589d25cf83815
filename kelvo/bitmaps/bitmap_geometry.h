#pragma once
// Row and image sizes of owned bitmap memory, worked out in 64 bits so that
// sizes from a file or a peer cannot wrap into a small allocation.
#include <algorithm>
#include <cstdint>

namespace Kelvo::Bitmaps {

// Sizes and strides are 32-bit signed values, so one image holds fewer than
// 2^31 bytes; larger requests are refused before anything is allocated.
inline constexpr std::int64_t max_image_bytes = INT32_MAX;

namespace detail {

// The row alignment after raising it to the pixel type's own; the request is
// compared as an unsigned value, as callers pass 0 for "the pixel's".
constexpr std::int64_t raised_alignment(int align, int pixel_align)
{
    const auto requested = static_cast<std::uint32_t>(align);
    return requested < static_cast<std::uint32_t>(pixel_align) ? pixel_align : static_cast<std::int64_t>(requested);
}

// The stride of owned rows: the larger of the pixel bytes and the minimum,
// rounded up to a multiple of align. -1 when the rows or the whole image would
// not fit max_image_bytes, or a size is negative.
constexpr std::int64_t owned_stride(std::int64_t row_bytes, std::int64_t min_stride_bytes, std::int64_t yres,
                                    std::int64_t align)
{
    if (row_bytes <= 0 || yres <= 0 || align <= 0 || align > max_image_bytes) return -1;
    std::int64_t bytes = std::max(row_bytes, min_stride_bytes);
    if (bytes > max_image_bytes) return -1;
    bytes += align - 1;
    bytes -= bytes % align;
    if (bytes > max_image_bytes || bytes * yres > max_image_bytes) return -1;
    return bytes;
}

}  // namespace detail
}  // namespace Kelvo::Bitmaps
