/*
 * Copies the luma plane, then interleaves the two chroma planes into one, using SSE vectors with a
 * scalar tail. Both steps treat the plane as a single long run when its rows lie end to end, and
 * go row by row otherwise. The alignment of the chroma planes is checked once per call and selects
 * the load and store variant used for all rows.
 */
#include "codec/fxlib/unpack/i420_to_nv12.h"

#include "codec/fxlib/frame/empty_picture.h"
#include "codec/fxlib/frame/row_dispatch.h"
#include "codec/fxlib/frame/vector_access.h"

#include <cstring>

namespace fxlib {

namespace {

using namespace detail;

// CbCr byte 2k = Cb byte k, byte 2k + 1 = Cr byte k: groups of 32 samples,
// then blocks of 16, then sample by sample.
template <bool SA, bool DA>
void interleave_run(const uint8_t* cb, const uint8_t* cr, uint8_t* cbcr, int64_t count)
{
    // The three loops share k, counted in samples of one source plane, so the output position is 2
    // * k. A count of 50 takes one group of 32, one block of 16 and 2 single samples.
    int64_t k = 0;
    for (; count - k >= 32; k += 32) {
        simd::prefetch_ahead(cb + k);
        simd::prefetch_ahead(cr + k);
        const __m128i b0 = simd::load<SA>(cb + k), b1 = simd::load<SA>(cb + k + 16);
        const __m128i r0 = simd::load<SA>(cr + k), r1 = simd::load<SA>(cr + k + 16);
        uint8_t* d = cbcr + 2 * k;
        // The low unpack pairs bytes 0 to 7 of both registers and the high one bytes 8 to 15, so
        // they must be stored in this order. Cb comes first because it is the first operand.
        simd::store<DA>(d, _mm_unpacklo_epi8(b0, r0));
        simd::store<DA>(d + 16, _mm_unpackhi_epi8(b0, r0));
        simd::store<DA>(d + 32, _mm_unpacklo_epi8(b1, r1));
        simd::store<DA>(d + 48, _mm_unpackhi_epi8(b1, r1));
    }
    for (; count - k >= 16; k += 16) {
        const __m128i b = simd::load<SA>(cb + k), r = simd::load<SA>(cr + k);
        simd::store<DA>(cbcr + 2 * k, _mm_unpacklo_epi8(b, r));
        simd::store<DA>(cbcr + 2 * k + 16, _mm_unpackhi_epi8(b, r));
    }
    for (; k < count; ++k) {
        cbcr[2 * k] = cb[k];
        cbcr[2 * k + 1] = cr[k];
    }
}

}  // namespace

void i420_to_nv12(const uint8_t* y, int32_t y_stride, const uint8_t* cb, int32_t cb_stride, const uint8_t* cr,
                  int32_t cr_stride, uint8_t* nv12_y, int32_t nv12_y_stride, uint8_t* nv12_cbcr,
                  int32_t nv12_cbcr_stride, int32_t width, int32_t height)
{
    if (detail::is_empty_picture(width, height)) return;

    // With one row the strides play no part. A negative stride never equals the width, so a
    // flipped picture of several rows is copied row by row.
    if (height == 1 || (y_stride == width && nv12_y_stride == width))
        std::memcpy(nv12_y, y, size_t(width) * size_t(height));
    else
        for (int32_t r = 0; r < height; ++r)
            std::memcpy(row_start(nv12_y, nv12_y_stride, r), row_start(y, y_stride, r), size_t(width));

    // The NV12 chroma plane holds height / 2 rows: the last luma row of an odd
    // height has no chroma row of its own, and none is written for it.
    const int32_t rows = height / 2, pairs = width / 2;
    // A picture one pixel high or wide has its luma copied and ends here.
    if (rows == 0 || pairs == 0) return;
    // An odd width rules out the single run even with tight strides: at width 7 a row holds three
    // pairs in 6 bytes, so the second row would begin at byte 6 instead of 7.
    const bool one_run = rows == 1 || (nv12_cbcr_stride == width && cb_stride == pairs && cr_stride == pairs &&
                                       width % 2 == 0);
    const variant v = pick_variant(is_aligned16_2planes(cb, cb_stride, cr, cr_stride),
                                   is_aligned16(nv12_cbcr, nv12_cbcr_stride));
    with_variant(v, [&](auto sa, auto da) {
        // The values are read from the argument types, which makes them constants usable as
        // template arguments.
        constexpr bool SA = decltype(sa)::value, DA = decltype(da)::value;
        if (one_run) {
            interleave_run<SA, DA>(cb, cr, nv12_cbcr, int64_t(rows) * pairs);
        } else {
            for (int32_t r = 0; r < rows; ++r)
                interleave_run<SA, DA>(row_start(cb, cb_stride, r), row_start(cr, cr_stride, r),
                                       row_start(nv12_cbcr, nv12_cbcr_stride, r), pairs);
        }
    });
}

}  // namespace fxlib
