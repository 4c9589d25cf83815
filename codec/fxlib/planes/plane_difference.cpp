/*
 * Sums the absolute byte differences of two planes; equal planes and empty pictures both give 0.
 * The public function picks the alignment variant and either one run or a run per row, and run_sum
 * does the adding in 64-bit totals.
 */
#include "codec/fxlib/planes/plane_difference.h"

#include "codec/fxlib/frame/alignment.h"
#include "codec/fxlib/frame/empty_picture.h"
#include "codec/fxlib/frame/vector_access.h"

#include <emmintrin.h>

#include <limits>

namespace fxlib {

namespace {

// 64 bytes a step as four block differences into two accumulators (the low
// and the high halves), then 16 bytes a step, then single bytes.
template <bool a_aligned, bool b_aligned>
int64_t run_sum(const uint8_t* a, const uint8_t* b, int64_t n)
{
    __m128i acc0 = _mm_setzero_si128(), acc1 = _mm_setzero_si128();
    int64_t i = 0;
    for (; n - i >= 64; i += 64) {
        for (int k = 0; k < 64; k += 32) {
            // The instruction yields two 64-bit partial sums, one per eight bytes and at most 8 *
            // 255 = 2040, which is why the accumulators are added as 64-bit lanes.
            acc0 = _mm_add_epi64(acc0, _mm_sad_epu8(simd::load<a_aligned>(a + i + k), simd::load<b_aligned>(b + i + k)));
            acc1 = _mm_add_epi64(acc1, _mm_sad_epu8(simd::load<a_aligned>(a + i + k + 16),
                                                    simd::load<b_aligned>(b + i + k + 16)));
        }
    }
    for (; n - i >= 16; i += 16)
        acc0 = _mm_add_epi64(acc0, _mm_sad_epu8(simd::load<a_aligned>(a + i), simd::load<b_aligned>(b + i)));
    const __m128i acc = _mm_add_epi64(acc0, acc1);
    // The low and high lanes hold separate partial sums, and both belong in the result.
    int64_t sum = _mm_cvtsi128_si64(acc) + _mm_cvtsi128_si64(_mm_unpackhi_epi64(acc, acc));
    // Subtracting the smaller byte from the larger matches the unsigned differences of the vector
    // part.
    for (; i < n; ++i) sum += a[i] > b[i] ? a[i] - b[i] : b[i] - a[i];
    return sum;
}

}  // namespace

int64_t sum_abs_diff_plane_u8(const uint8_t* a, int32_t a_stride, const uint8_t* b, int32_t b_stride, int32_t width,
                              int32_t height)
{
    if (detail::is_empty_picture(width, height)) return 0;
    const int64_t bytes = int64_t(width) * height;
    // A gap-free picture above 2147483647 bytes goes row by row instead; the split does not change
    // the sum.
    const bool one_run =
        height == 1 || (a_stride == width && b_stride == width && bytes <= std::numeric_limits<int32_t>::max());
    int64_t total = 0;
    simd::with_variant(is_aligned16(a, a_stride), is_aligned16(b, b_stride), [&]<bool sa, bool sb>() {
        if (one_run) {
            total = run_sum<sa, sb>(a, b, bytes);
            return;
        }
        for (int32_t r = 0; r < height; ++r) total += run_sum<sa, sb>(simd::row(a, a_stride, r), simd::row(b, b_stride, r), width);
    });
    return total;
}

}  // namespace fxlib
