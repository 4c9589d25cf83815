/*
 * Swaps the two bytes of 16-bit units, which turns UYVY into YUY2 and, being its own inverse, YUY2
 * back into UYVY. The public entry picks aligned or unaligned access once for the picture, then
 * hands swap_run either the whole picture or one row at a time.
 */
#include "codec/fxlib/repack/uyvy_to_yuy2.h"

#include "codec/fxlib/frame/alignment.h"
#include "codec/fxlib/frame/empty_picture.h"
#include "codec/fxlib/frame/vector_access.h"

namespace fxlib {

namespace {

template <bool sa, bool da>
void swap_run(const uint8_t* s, uint8_t* d, int64_t units)
{
    const int64_t bytes = units * 2;
    int64_t i = 0;
    for (; i + 32 <= bytes; i += 32) {
        const __m128i a = simd::load<sa>(s + i), b = simd::load<sa>(s + i + 16);
        // The shifts fill with zeros, so the OR joins both moved bytes: 0x1234 becomes 0x3400 |
        // 0x0012 = 0x3412.
        simd::store<da>(d + i, _mm_or_si128(_mm_slli_epi16(a, 8), _mm_srli_epi16(a, 8)));
        simd::store<da>(d + i + 16, _mm_or_si128(_mm_slli_epi16(b, 8), _mm_srli_epi16(b, 8)));
    }
    for (; i < bytes; i += 2) {
        // Saved first, so the swap also holds when s and d are the same buffer.
        const uint8_t lo = s[i];
        d[i] = s[i + 1];
        d[i + 1] = lo;
    }
}

}  // namespace

void uyvy_to_yuy2(const uint8_t* source, int32_t source_stride, uint8_t* destination, int32_t destination_stride,
                  int32_t width, int32_t height)
{
    if (detail::is_empty_picture(width, height)) return;
    simd::with_variant(is_aligned16_packed(source, source_stride),
                      is_aligned16_packed(destination, destination_stride), [&]<bool sa, bool da>() {
                          // Computed in 64 bits, so a large width cannot overflow before the
                          // stride test.
                          const int64_t row_bytes = int64_t(width) * 2;
                          if (height == 1 || (source_stride == row_bytes && destination_stride == row_bytes)) {
                              swap_run<sa, da>(source, destination, int64_t(width) * height);
                              return;
                          }
                          for (int32_t r = 0; r < height; ++r)
                              swap_run<sa, da>(simd::row(source, source_stride, r),
                                               simd::row(destination, destination_stride, r), width);
                      });
}

}  // namespace fxlib
