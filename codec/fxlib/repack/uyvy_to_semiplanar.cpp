#include "codec/fxlib/repack/uyvy_to_semiplanar.h"

#include "codec/fxlib/frame/alignment.h"
#include "codec/fxlib/frame/empty_picture.h"
#include "codec/fxlib/frame/vector_access.h"

#include <utility>

namespace fxlib {

namespace {

// pairs pixel pairs from s: luma (odd bytes) to y and, when with_chroma, the
// Cb, Cr bytes (even bytes) to c. 16 pixels per step, then pair by pair.
template <bool sa, bool da, bool with_chroma>
void split_run(const uint8_t* s, uint8_t* y, uint8_t* c, int64_t pairs)
{
    const __m128i low_bytes = _mm_set1_epi16(0x00FF);
    int64_t p = 0;
    for (; p + 8 <= pairs; p += 8) {
        const __m128i a = simd::load<sa>(s + 4 * p), b = simd::load<sa>(s + 4 * p + 16);
        simd::store<da>(y + 2 * p, _mm_packus_epi16(_mm_srli_epi16(a, 8), _mm_srli_epi16(b, 8)));
        if constexpr (with_chroma)
            simd::store<da>(c + 2 * p,
                           _mm_packus_epi16(_mm_and_si128(a, low_bytes), _mm_and_si128(b, low_bytes)));
    }
    for (; p < pairs; ++p) {
        y[2 * p] = s[4 * p + 1];
        y[2 * p + 1] = s[4 * p + 3];
        if constexpr (with_chroma) {
            c[2 * p] = s[4 * p];
            c[2 * p + 1] = s[4 * p + 2];
        }
    }
}

// The destination counts as aligned only when both of its planes are.
template <class F>
void with_split_variant(const uint8_t* s, int32_t ss, const uint8_t* y, int32_t ys, const uint8_t* c, int32_t cs,
                        F&& f)
{
    simd::with_variant(is_aligned16_packed(s, ss), is_aligned16_2planes_packed(y, ys, c, cs), std::forward<F>(f));
}

}  // namespace

void uyvy_to_nv16(const uint8_t* source, int32_t source_stride, uint8_t* destination_y,
                  int32_t destination_y_stride, uint8_t* destination_cbcr, int32_t destination_cbcr_stride,
                  int32_t width, int32_t height)
{
    if (detail::is_empty_picture(width, height)) return;
    with_split_variant(
        source, source_stride, destination_y, destination_y_stride, destination_cbcr, destination_cbcr_stride,
        [&]<bool sa, bool da>() {
            if (height == 1 || (destination_y_stride == width && destination_cbcr_stride == width &&
                                int64_t(source_stride) == int64_t(width) * 2)) {
                split_run<sa, da, true>(source, destination_y, destination_cbcr, int64_t(width) * height / 2);
                return;
            }
            for (int32_t r = 0; r < height; ++r)
                split_run<sa, da, true>(simd::row(source, source_stride, r),
                                        simd::row(destination_y, destination_y_stride, r),
                                        simd::row(destination_cbcr, destination_cbcr_stride, r), width / 2);
        });
}

void uyvy_to_nv12(const uint8_t* source, int32_t source_stride, uint8_t* destination_y,
                  int32_t destination_y_stride, uint8_t* destination_cbcr, int32_t destination_cbcr_stride,
                  int32_t width, int32_t height)
{
    // A width of 1 holds no pixel pair: nothing to convert either.
    if (detail::is_empty_picture(width, height) || width == 1) return;
    with_split_variant(source, source_stride, destination_y, destination_y_stride, destination_cbcr,
                       destination_cbcr_stride, [&]<bool sa, bool da>() {
                           // Chroma rows come from rows 0, 2, 4 ... of each pair; the
                           // last row of an odd height has no chroma row in the
                           // height / 2 rows of the NV12 chroma plane.
                           for (int32_t r = 0; r < height; ++r) {
                               const uint8_t* s = simd::row(source, source_stride, r);
                               uint8_t* y = simd::row(destination_y, destination_y_stride, r);
                               if (r % 2 == 0 && r + 1 < height)
                                   split_run<sa, da, true>(
                                       s, y, simd::row(destination_cbcr, destination_cbcr_stride, r / 2), width / 2);
                               else
                                   split_run<sa, da, false>(s, y, nullptr, width / 2);
                           }
                       });
}

}  // namespace fxlib
