/*
 * Copies a plane of 16-bit samples, or stretches it from video range to full range on the way. The
 * entry point picks aligned or unaligned access for each side, then hands the samples to
 * expand_run row by row or as one run. There they go eight at a time, with a scalar loop for the
 * rest.
 */
#include "codec/fxlib/alpha/expand_plane_u16.h"

#include "codec/fxlib/alpha/luma_range.h"
#include "codec/fxlib/frame/empty_picture.h"
#include "codec/fxlib/frame/row_dispatch.h"
#include "codec/fxlib/frame/vector_access.h"

#include <cstring>

namespace fxlib {

namespace {

using namespace detail;

// Samples are moved as bytes: a plane need not sit on an even address.
template <bool SA, bool DA, bool Stretch>
void expand_run(const uint8_t* src, uint8_t* dst, int64_t count)
{
    const __m128i offset = _mm_set1_epi16(4096);
    const __m128i factor = _mm_set1_epi32(1197);
    const __m128i zero = _mm_setzero_si128();
    int64_t i = 0;
    for (; count - i >= 8; i += 8) {
        simd::prefetch_ahead(src + 2 * i);
        __m128i v = simd::load<SA>(src + 2 * i);
        if constexpr (Stretch) {
            // v - 4096 with saturation, times 1197 in 32 bits, >> 10; the
            // unsigned pack clamps at 65535.
            v = _mm_subs_epu16(v, offset);
            // The product needs 32 bits: 60160 gives 56064 * 1197 = 67,108,608, which shifts down
            // to 65535. An input of 65535 gives 71818, which the pack clamps.
            const __m128i lo = _mm_srli_epi32(_mm_mullo_epi32(_mm_unpacklo_epi16(v, zero), factor), 10);
            const __m128i hi = _mm_srli_epi32(_mm_mullo_epi32(_mm_unpackhi_epi16(v, zero), factor), 10);
            v = _mm_packus_epi32(lo, hi);
        }
        simd::store<DA>(dst + 2 * i, v);
    }
    // Takes the last one to seven samples, or all of them when count is below 8, so no vector
    // access runs past the end.
    for (; i < count; ++i) {
        uint16_t v;
        std::memcpy(&v, src + 2 * i, 2);
        if constexpr (Stretch) v = stretch_video_to_full_u16(v);
        std::memcpy(dst + 2 * i, &v, 2);
    }
}

}  // namespace

void expand_plane_u16(const uint16_t* source, int32_t source_stride, uint16_t* destination,
                      int32_t destination_stride, int32_t width, int32_t height, bool stretch)
{
    if (detail::is_empty_picture(width, height)) return;
    const int64_t row_bytes = 2 * int64_t(width);
    // Rows are joined only when neither side has padding; otherwise a single run would read and
    // overwrite the gaps between rows.
    const bool one_run = height == 1 || (source_stride == row_bytes && destination_stride == row_bytes);
    const auto* src = reinterpret_cast<const uint8_t*>(source);
    auto* dst = reinterpret_cast<uint8_t*>(destination);
    const variant v = pick_variant(is_aligned16(src, source_stride), is_aligned16(dst, destination_stride));
    with_variant(v, [&](auto sa, auto da) {
        rows_or_one_run(one_run, width, height, [&](int32_t r, int64_t count) {
            const uint8_t* s = row_start(src, source_stride, r);
            uint8_t* d = row_start(dst, destination_stride, r);
            if (stretch) expand_run<decltype(sa)::value, decltype(da)::value, true>(s, d, count);
            else expand_run<decltype(sa)::value, decltype(da)::value, false>(s, d, count);
        });
    });
}

}  // namespace fxlib
