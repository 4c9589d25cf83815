#include "codec/fxlib/planes/plane_fill.h"

#include "codec/fxlib/frame/alignment.h"
#include "codec/fxlib/frame/empty_picture.h"
#include "codec/fxlib/frame/vector_access.h"

#include <cstring>

namespace fxlib {

namespace {

// Writes count 2-byte units of one little-endian value from d on; the vector
// stores keep the unit phase because they start at d and step by 16 bytes.
template <bool aligned>
void fill_units(uint8_t* d, ptrdiff_t count, uint16_t unit)
{
    const __m128i v = _mm_set1_epi16(int16_t(unit));
    const ptrdiff_t bytes = count * 2;
    ptrdiff_t i = 0;
    for (; i + 64 <= bytes; i += 64) {
        simd::store<aligned>(d + i, v);
        simd::store<aligned>(d + i + 16, v);
        simd::store<aligned>(d + i + 32, v);
        simd::store<aligned>(d + i + 48, v);
    }
    for (; i + 16 <= bytes; i += 16) simd::store<aligned>(d + i, v);
    for (; i < bytes; i += 2) {
        d[i] = uint8_t(unit);
        d[i + 1] = uint8_t(unit >> 8);
    }
}

// A plane of width 2-byte units per row: one run when the rows lie back to
// back or there is one row, else row by row.
void fill_unit_plane(uint8_t* d, int32_t stride, int32_t width, int32_t height, uint16_t unit)
{
    if (detail::is_empty_picture(width, height)) return;
    simd::with_variant(false, is_aligned16(d, stride), [&]<bool, bool da>() {
        if (height == 1 || int64_t(stride) == int64_t(width) * 2) {
            fill_units<da>(d, int64_t(width) * height, unit);
            return;
        }
        for (int32_t r = 0; r < height; ++r) fill_units<da>(simd::row(d, stride, r), width, unit);
    });
}

}  // namespace

void fill_uyvy_black(uint8_t* destination, int32_t stride, int32_t width, int32_t height)
{
    // Bytes 128, 16: Cb or Cr at zero, then black luma.
    fill_unit_plane(destination, stride, width, height, uint16_t(0x1080));
}

void fill_plane_u16(uint8_t* destination, int32_t stride, int32_t width, int32_t height, uint16_t value)
{
    fill_unit_plane(destination, stride, width, height, value);
}

void fill_plane_u8(uint8_t* destination, int32_t stride, int32_t width, int32_t height, int32_t value)
{
    if (detail::is_empty_picture(width, height)) return;
    const int byte = value & 0xFF;
    if (height == 1 || stride == width) {
        std::memset(destination, byte, size_t(int64_t(width) * height));
        return;
    }
    for (int32_t r = 0; r < height; ++r) std::memset(simd::row(destination, stride, r), byte, size_t(width));
}

}  // namespace fxlib
