/*
 * Moves 8-bit samples between a plane and the luma bytes of a UYVY picture, in both directions,
 * with an optional range conversion. Each conversion returns early for an empty picture, decides
 * whether the rows can be taken as one run, picks an alignment variant and hands the pixels to a
 * templated run function. That function works in groups of 32 pixels and finishes one pixel at a
 * time. Groups and tail give equal values, so the result does not depend on where a run is split.
 */
#include "codec/fxlib/alpha/uyvy_luma_plane.h"

#include "codec/fxlib/alpha/luma_range.h"
#include "codec/fxlib/frame/empty_picture.h"
#include "codec/fxlib/frame/row_dispatch.h"
#include "codec/fxlib/frame/vector_access.h"

namespace fxlib {

namespace {

using namespace detail;

// Luma byte 2i + 1 of the source becomes byte i of the plane. Each group is
// loaded whole before its 32 bytes are stored, and the plane never runs ahead
// of the source, which is what makes the in-place use safe. An odd last pixel
// of a row still has its luma byte, so it is converted too.
template <bool SA, bool DA, bool Stretch>
void luma_run(const uint8_t* src, uint8_t* dst, int64_t count)
{
    int64_t i = 0;
    for (; count - i >= 32; i += 32) {
        const uint8_t* s = src + 2 * i;
        simd::prefetch_ahead(s);
        const __m128i a0 = simd::load<SA>(s), a1 = simd::load<SA>(s + 16);
        const __m128i a2 = simd::load<SA>(s + 32), a3 = simd::load<SA>(s + 48);
        __m128i lo, hi;
        if constexpr (Stretch) {
            lo = uyvy_luma_bytes_stretched(a0, a1);
            hi = uyvy_luma_bytes_stretched(a2, a3);
        } else {
            lo = uyvy_luma_bytes(a0, a1);
            hi = uyvy_luma_bytes(a2, a3);
        }
        // The steps are multiples of 16 bytes, so a row that starts aligned stays aligned for
        // every load and store in the loop.
        simd::store<DA>(dst + i, lo);
        simd::store<DA>(dst + i + 16, hi);
    }
    for (; i < count; ++i) {
        // In place, the write at i stays behind the read at 2i + 1: pixel 40 reads byte 81 and
        // writes byte 40, so no unread luma is lost.
        const uint8_t y = src[2 * i + 1];
        dst[i] = Stretch ? stretch_video_to_full(y) : y;
    }
}

// Byte i of the plane becomes luma byte 2i + 1, with 128 before it.
template <bool SA, bool DA, bool Squeeze>
void uyvy_run(const uint8_t* src, uint8_t* dst, int64_t count)
{
    const __m128i chroma = _mm_set1_epi8(char(128));
    const __m128i chroma_lanes = _mm_set1_epi16(128);
    const __m128i zero = _mm_setzero_si128();
    // The constant does not fit a signed 16-bit lane, but only its bits matter: _mm_mulhi_epu16
    // reads them as unsigned.
    const __m128i factor = _mm_set1_epi16(int16_t(56320));  // 220 x 256
    const __m128i base = _mm_set1_epi16(16);
    int64_t i = 0;
    for (; count - i >= 32; i += 32) {
        simd::prefetch_ahead(src + i);
        uint8_t* d = dst + 2 * i;
        for (int half = 0; half < 2; ++half) {
            const __m128i v = simd::load<SA>(src + i + 16 * half);
            if constexpr (Squeeze) {
                // (v x 56320) >> 16 is (v x 220) >> 8.
                __m128i lo = _mm_add_epi16(_mm_mulhi_epu16(_mm_unpacklo_epi8(v, zero), factor), base);
                __m128i hi = _mm_add_epi16(_mm_mulhi_epu16(_mm_unpackhi_epi8(v, zero), factor), base);
                // The luma goes to the high byte and 128 to the low byte, which comes first in
                // memory. For v = 255 the lane is 219 + 16 = 235, stored as the bytes 128, 235.
                simd::store<DA>(d + 32 * half, _mm_or_si128(_mm_slli_epi16(lo, 8), chroma_lanes));
                simd::store<DA>(d + 32 * half + 16, _mm_or_si128(_mm_slli_epi16(hi, 8), chroma_lanes));
            } else {
                simd::store<DA>(d + 32 * half, _mm_unpacklo_epi8(chroma, v));
                simd::store<DA>(d + 32 * half + 16, _mm_unpackhi_epi8(chroma, v));
            }
        }
    }
    for (; i < count; ++i) {
        dst[2 * i] = 128;
        dst[2 * i + 1] = Squeeze ? squeeze_full_to_video(src[i]) : src[i];
    }
}

}  // namespace

void uyvy_to_plane_u8(const uint8_t* source, int32_t source_stride, uint8_t* destination,
                      int32_t destination_stride, int32_t width, int32_t height, bool stretch)
{
    if (detail::is_empty_picture(width, height)) return;
    // Rows may be joined only when neither side has padding, which would otherwise be converted as
    // pixels or overwritten. The product is taken in 64 bits because twice a large width can
    // overflow int32_t.
    const bool one_run = height == 1 || (destination_stride == width && int64_t(source_stride) == 2 * int64_t(width));
    // The strides go in with the pointers because an aligned first row does not make the later
    // rows aligned.
    const variant v = pick_variant(is_aligned16(source, source_stride), is_aligned16(destination, destination_stride));
    with_variant(v, [&](auto sa, auto da) {
        rows_or_one_run(one_run, width, height, [&](int32_t r, int64_t count) {
            const uint8_t* s = row_start(source, source_stride, r);
            uint8_t* d = row_start(destination, destination_stride, r);
            // The flag is turned into a template argument here, once per run, so the pixel loops
            // carry no test for it.
            if (stretch) luma_run<decltype(sa)::value, decltype(da)::value, true>(s, d, count);
            else luma_run<decltype(sa)::value, decltype(da)::value, false>(s, d, count);
        });
    });
}

void uyvy_to_luma_plane(const uint8_t* source, int32_t source_stride, uint8_t* destination,
                        int32_t destination_stride, int32_t width, int32_t height, bool range_flag)
{
    uyvy_to_plane_u8(source, source_stride, destination, destination_stride, width, height, range_flag);
}

void plane_u8_to_uyvy(const uint8_t* source, int32_t source_stride, uint8_t* destination,
                      int32_t destination_stride, int32_t width, int32_t height, bool squeeze)
{
    if (detail::is_empty_picture(width, height)) return;
    // Same test as in uyvy_to_plane_u8 with the roles swapped: here the destination has two bytes
    // per pixel.
    const bool one_run = height == 1 || (source_stride == width && int64_t(destination_stride) == 2 * int64_t(width));
    const variant v = pick_variant(is_aligned16(source, source_stride), is_aligned16(destination, destination_stride));
    with_variant(v, [&](auto sa, auto da) {
        rows_or_one_run(one_run, width, height, [&](int32_t r, int64_t count) {
            const uint8_t* s = row_start(source, source_stride, r);
            uint8_t* d = row_start(destination, destination_stride, r);
            if (squeeze) uyvy_run<decltype(sa)::value, decltype(da)::value, true>(s, d, count);
            else uyvy_run<decltype(sa)::value, decltype(da)::value, false>(s, d, count);
        });
    });
}

}  // namespace fxlib
