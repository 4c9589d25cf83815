#include "codec/fxlib/alpha/uyva_premultiply.h"

#include "codec/fxlib/frame/empty_picture.h"
#include "codec/fxlib/frame/row_dispatch.h"
#include "codec/fxlib/frame/vector_access.h"

namespace fxlib {

namespace {

using namespace detail;

// 16 UYVY bytes with their per-byte alpha (each alpha byte doubled): in
// 16-bit lanes with f = a + 1, the result is
//   hi16((256 - f) x k) + hi16(x x 256 x f),  k = 32768 (chroma), 4096 (luma),
// that is floor((255 - a) / 2 or / 16) + floor(x x (a + 1) / 256).
inline __m128i premultiply16(__m128i x, __m128i per_byte_alpha)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i one = _mm_set1_epi16(1);
    const __m128i full = _mm_set1_epi16(256);
    const __m128i toward_black = _mm_set1_epi32(0x10008000);  // lanes 32768, 4096, ...
    const __m128i f_lo = _mm_add_epi16(_mm_unpacklo_epi8(per_byte_alpha, zero), one);
    const __m128i f_hi = _mm_add_epi16(_mm_unpackhi_epi8(per_byte_alpha, zero), one);
    const __m128i x_lo = _mm_unpacklo_epi8(zero, x);  // x x 256
    const __m128i x_hi = _mm_unpackhi_epi8(zero, x);
    const __m128i lo = _mm_add_epi16(_mm_mulhi_epu16(_mm_sub_epi16(full, f_lo), toward_black), _mm_mulhi_epu16(x_lo, f_lo));
    const __m128i hi = _mm_add_epi16(_mm_mulhi_epu16(_mm_sub_epi16(full, f_hi), toward_black), _mm_mulhi_epu16(x_hi, f_hi));
    return _mm_packus_epi16(lo, hi);
}

// The tail: c + floor((x - c) x (a + 1) / 256), c = 128 for the chroma byte
// (even position) and 16 for the luma byte. The right shift is arithmetic.
inline uint8_t premultiply_byte(uint8_t x, uint8_t a, bool chroma)
{
    const int c = chroma ? 128 : 16;
    return uint8_t(c + (((int(x) - c) * (int(a) + 1)) >> 8));
}

template <bool SA, bool DA>
void premultiply_run(const uint8_t* src, const uint8_t* alpha, uint8_t* dst, int64_t count)
{
    int64_t i = 0;
    for (; count - i >= 16; i += 16) {
        simd::prefetch_ahead(src + 2 * i);
        simd::prefetch_ahead(alpha + i);
        const __m128i a = simd::load<SA>(alpha + i);
        const __m128i x0 = simd::load<SA>(src + 2 * i), x1 = simd::load<SA>(src + 2 * i + 16);
        simd::store<DA>(dst + 2 * i, premultiply16(x0, _mm_unpacklo_epi8(a, a)));
        simd::store<DA>(dst + 2 * i + 16, premultiply16(x1, _mm_unpackhi_epi8(a, a)));
    }
    // Byte by byte: an odd last pixel has its Cb and Y bytes, both in the row.
    for (int64_t b = 2 * i; b < 2 * count; ++b) dst[b] = premultiply_byte(src[b], alpha[b / 2], (b & 1) == 0);
}

}  // namespace

void uyva_to_uyvy_premultiplied_aa(const uint8_t* uyvy, const uint8_t* alpha, uint8_t* destination, int32_t count)
{
    premultiply_run<true, true>(uyvy, alpha, destination, count);
}
void uyva_to_uyvy_premultiplied_au(const uint8_t* uyvy, const uint8_t* alpha, uint8_t* destination, int32_t count)
{
    premultiply_run<true, false>(uyvy, alpha, destination, count);
}
void uyva_to_uyvy_premultiplied_ua(const uint8_t* uyvy, const uint8_t* alpha, uint8_t* destination, int32_t count)
{
    premultiply_run<false, true>(uyvy, alpha, destination, count);
}
void uyva_to_uyvy_premultiplied_uu(const uint8_t* uyvy, const uint8_t* alpha, uint8_t* destination, int32_t count)
{
    premultiply_run<false, false>(uyvy, alpha, destination, count);
}

void uyva_to_uyvy_premultiplied(const uint8_t* uyvy, int32_t uyvy_stride, const uint8_t* alpha, int32_t alpha_stride,
                                uint8_t* destination, int32_t destination_stride, int32_t width, int32_t height)
{
    if (detail::is_empty_picture(width, height)) return;
    const int64_t packed_bytes = 2 * int64_t(width);
    const bool one_run = height == 1 || (destination_stride == packed_bytes && alpha_stride == width &&
                                         uyvy_stride == packed_bytes);
    const variant v = pick_variant(is_aligned16_2planes(uyvy, uyvy_stride, alpha, alpha_stride),
                                   is_aligned16(destination, destination_stride));
    with_variant(v, [&](auto sa, auto da) {
        rows_or_one_run(one_run, width, height, [&](int32_t r, int64_t count) {
            premultiply_run<decltype(sa)::value, decltype(da)::value>(
                row_start(uyvy, uyvy_stride, r), row_start(alpha, alpha_stride, r),
                row_start(destination, destination_stride, r), count);
        });
    });
}

}  // namespace fxlib
