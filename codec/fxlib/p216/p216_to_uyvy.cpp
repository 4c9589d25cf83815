/*
 * Narrows 16-bit 4:2:2 planes to packed 8-bit pixels by masking and shifting whole words. The
 * entry point settles the alignment forms and whether the picture can be treated as one long row,
 * then hands each run to a single routine that goes from vector steps down to single pixels.
 */
#include "codec/fxlib/p216/p216_to_uyvy.h"

#include "codec/fxlib/frame/alignment.h"
#include "codec/fxlib/frame/empty_picture.h"
#include "codec/fxlib/frame/vector_access.h"

#include <emmintrin.h>

namespace fxlib {
namespace {

// Eight pixels: the luma word keeps its high byte in place, the chroma word's
// high byte moves down beside it, which is the UYVY byte order.
inline __m128i eight_pixels(__m128i luma, __m128i chroma)
{
    // Luma 0x1234 and chroma 0xABCD give the word 0x12AB, which little-endian storage writes as
    // AB, 12.
    return _mm_or_si128(_mm_and_si128(luma, _mm_set1_epi16(int16_t(0xFF00))), _mm_srli_epi16(chroma, 8));
}

// n pixels: 16 per step, then one step of 8, then one at a time.
template <bool SA, bool DA>
void high_bytes_run(const uint8_t* luma, const uint8_t* chroma, uint8_t* out, int64_t n)
{
    int64_t i = 0;
    for (; n - i >= 16; i += 16) {
        const int64_t b = 2 * i;
        simd::store<DA>(out + b, eight_pixels(simd::load<SA>(luma + b), simd::load<SA>(chroma + b)));
        simd::store<DA>(out + b + 16,
                        eight_pixels(simd::load<SA>(luma + b + 16), simd::load<SA>(chroma + b + 16)));
    }
    // At most 15 pixels are left here, so one step is enough: a run of 29 goes as 16, 8 and 5
    // single pixels.
    if (n - i >= 8) {
        const int64_t b = 2 * i;
        simd::store<false>(out + b, eight_pixels(simd::load<false>(luma + b), simd::load<false>(chroma + b)));
        i += 8;
    }
    for (; i < n; ++i) {
        out[2 * i] = chroma[2 * i + 1];
        out[2 * i + 1] = luma[2 * i + 1];
    }
}

}  // namespace

void p216_to_uyvy(const uint8_t* luma, int32_t luma_stride, const uint8_t* chroma, int32_t chroma_stride,
                  uint8_t* destination, int32_t destination_stride, int32_t width, int32_t height)
{
    if (detail::is_empty_picture(width, height)) return;
    const int64_t row_bytes = int64_t(width) * 2;
    // Equal strides mean no gap between rows in any plane, and a single row never uses its
    // strides. Joining rows is correct for odd widths too, because each output word depends only
    // on the luma and chroma words at the same index. With any wider stride the rows run
    // separately and the padding stays untouched.
    const bool one_run = height == 1 || (luma_stride == row_bytes && chroma_stride == row_bytes &&
                                         destination_stride == row_bytes);
    simd::with_variant(is_aligned16_2planes(luma, luma_stride, chroma, chroma_stride),
                       is_aligned16(destination, destination_stride), [&]<bool sa, bool da>() {
                           if (one_run) {
                               // Widened before the multiplication, since the pixel count of a
                               // whole picture may not fit in 32 bits.
                               high_bytes_run<sa, da>(luma, chroma, destination, int64_t(width) * height);
                               return;
                           }
                           for (int32_t r = 0; r < height; ++r)
                               high_bytes_run<sa, da>(simd::row(luma, luma_stride, r),
                                                      simd::row(chroma, chroma_stride, r),
                                                      simd::row(destination, destination_stride, r), width);
                       });
}

}  // namespace fxlib
