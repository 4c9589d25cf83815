/*
 * Widens 8-bit UYVY into two planes of 16-bit words by placing each byte above a zero byte. The
 * public routine chooses between one long run and a run per row, picks aligned or unaligned access
 * for the source and for the two planes together, and leaves the work to widen_run, whose vector
 * and pair loops give the same words.
 */
#include "codec/fxlib/p216/uyvy_to_p216.h"

#include "codec/fxlib/frame/alignment.h"
#include "codec/fxlib/frame/empty_picture.h"
#include "codec/fxlib/frame/vector_access.h"

#include <tmmintrin.h>

namespace fxlib {
namespace {

// n pixels: 32 per step (four vectors of four pairs), then pair by pair; an
// odd last pixel is left alone.
template <bool SA, bool DA>
void widen_run(const uint8_t* src, uint8_t* luma, uint8_t* chroma, int64_t n)
{
    // Per vector: the eight luma bytes, then the four Cb, Cr pairs in order.
    const __m128i split = _mm_setr_epi8(1, 3, 5, 7, 9, 11, 13, 15, 0, 2, 4, 6, 8, 10, 12, 14);
    const __m128i zero = _mm_setzero_si128();
    int64_t i = 0;
    for (; n - i >= 32; i += 32) {
        for (int q = 0; q < 4; ++q) {
            // One offset serves all three buffers: a pixel takes two bytes in UYVY and one 16-bit
            // word in each plane.
            const int64_t b = 2 * i + 16 * q;
            const __m128i v = _mm_shuffle_epi8(simd::load<SA>(src + b), split);
            // With zero as the first operand the sample becomes the high byte of a little-endian
            // word: 0x10 is stored as 00 10, which is 0x1000.
            simd::store<DA>(luma + b, _mm_unpacklo_epi8(zero, v));
            simd::store<DA>(chroma + b, _mm_unpackhi_epi8(zero, v));
        }
    }
    for (; n - i >= 2; i += 2) {
        const uint8_t* s = src + 2 * i;
        uint8_t* y = luma + 2 * i;
        uint8_t* c = chroma + 2 * i;
        y[0] = 0;
        y[1] = s[1];
        y[2] = 0;
        y[3] = s[3];
        c[0] = 0;
        c[1] = s[0];
        c[2] = 0;
        c[3] = s[2];
    }
}

}  // namespace

void uyvy_to_p216(const uint8_t* source, int32_t source_stride, uint8_t* luma, int32_t luma_stride,
                  uint8_t* chroma, int32_t chroma_stride, int32_t width, int32_t height)
{
    if (detail::is_empty_picture(width, height)) return;
    const int64_t row_bytes = int64_t(width) * 2;
    // Rows can be joined only when no buffer has a gap between them, since a gap would be
    // converted and written as if it were pixels.
    const bool one_run =
        height == 1 || (source_stride == row_bytes && luma_stride == row_bytes && chroma_stride == row_bytes);
    simd::with_variant(is_aligned16(source, source_stride),
                       is_aligned16_2planes(luma, luma_stride, chroma, chroma_stride), [&]<bool sa, bool da>() {
                           if (one_run) {
                               widen_run<sa, da>(source, luma, chroma, int64_t(width) * height);
                               return;
                           }
                           for (int32_t r = 0; r < height; ++r)
                               widen_run<sa, da>(simd::row(source, source_stride, r), simd::row(luma, luma_stride, r),
                                                 simd::row(chroma, chroma_stride, r), width);
                       });
}

}  // namespace fxlib
