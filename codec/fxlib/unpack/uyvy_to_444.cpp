#include "codec/fxlib/unpack/uyvy_to_444.h"

#include "codec/fxlib/frame/empty_picture.h"
#include "codec/fxlib/frame/row_dispatch.h"
#include "codec/fxlib/frame/vector_access.h"

namespace fxlib {

namespace {

using namespace detail;

enum class order { yuva, ayuv };

// Byte positions within a pixel pair's four UYVY bytes.
constexpr int cb_at = 0, y0_at = 1, cr_at = 2, y1_at = 3;

// The four output bytes of pixel p (0 or 1) of a pair, as UYVY positions; -1
// is the alpha byte.
template <order O>
constexpr int source_of(int p, int byte)
{
    const int y = p == 0 ? y0_at : y1_at;
    const int yuva[4] = {y, cb_at, cr_at, -1};
    const int ayuv[4] = {cr_at, cb_at, y, -1};
    return O == order::yuva ? yuva[byte] : ayuv[byte];
}

// Shuffle of 16 UYVY bytes (four pairs) into 16 output bytes of pixels
// 4 x half .. 4 x half + 3; the alpha lanes are zero.
template <order O>
inline __m128i colour_mask(int half)
{
    alignas(16) int8_t m[16];
    for (int pixel = 0; pixel < 4; ++pixel)
        for (int byte = 0; byte < 4; ++byte) {
            const int at = source_of<O>(pixel % 2, byte);
            m[4 * pixel + byte] = int8_t(at < 0 ? -128 : 8 * half + 4 * (pixel / 2) + at);
        }
    return _mm_load_si128(reinterpret_cast<const __m128i*>(m));
}

// Shuffle of eight alpha bytes into the alpha lanes of pixels 4 x half ..
inline __m128i alpha_mask(int half)
{
    alignas(16) int8_t m[16];
    for (int i = 0; i < 16; ++i) m[i] = i % 4 == 3 ? int8_t(4 * half + i / 4) : int8_t(-128);
    return _mm_load_si128(reinterpret_cast<const __m128i*>(m));
}

template <order O>
struct masks {
    __m128i colour[2] = {colour_mask<O>(0), colour_mask<O>(1)};
    __m128i alpha[2] = {alpha_mask(0), alpha_mask(1)};
};

// A run of count pixels, whole pairs only: groups of 8 pixels (16 UYVY bytes,
// 8 alpha bytes, 32 output bytes), then pair by pair. Without an alpha plane
// every alpha byte is 255.
template <bool SA, bool DA, order O, bool WithAlpha>
void widen_run(const uint8_t* src, const uint8_t* alpha, uint8_t* dst, int64_t count)
{
    static const masks<O> m;
    const __m128i opaque = _mm_set1_epi32(int32_t(0xFF000000u));
    const int64_t pairs = count / 2;
    int64_t k = 0;
    for (; pairs - k >= 4; k += 4) {
        const __m128i v = simd::load<SA>(src + 4 * k);
        __m128i lo = _mm_shuffle_epi8(v, m.colour[0]);
        __m128i hi = _mm_shuffle_epi8(v, m.colour[1]);
        if constexpr (WithAlpha) {
            const __m128i a = simd::load8(alpha + 2 * k);
            lo = _mm_or_si128(lo, _mm_shuffle_epi8(a, m.alpha[0]));
            hi = _mm_or_si128(hi, _mm_shuffle_epi8(a, m.alpha[1]));
        } else {
            lo = _mm_or_si128(lo, opaque);
            hi = _mm_or_si128(hi, opaque);
        }
        simd::store<DA>(dst + 8 * k, lo);
        simd::store<DA>(dst + 8 * k + 16, hi);
    }
    for (; k < pairs; ++k) {
        const uint8_t* s = src + 4 * k;
        uint8_t* d = dst + 8 * k;
        for (int p = 0; p < 2; ++p)
            for (int byte = 0; byte < 4; ++byte) {
                const int at = source_of<O>(p, byte);
                d[4 * p + byte] = at >= 0 ? s[at] : WithAlpha ? alpha[2 * k + p] : 255;
            }
    }
}

// Rows that lie back to back are one run only for an even width: with an odd
// width the pairs of the run would straddle rows and take another row's
// chroma.
template <order O, bool WithAlpha>
void widen(const uint8_t* uyvy, int32_t uyvy_stride, const uint8_t* alpha, int32_t alpha_stride, uint8_t* dst,
           int32_t dst_stride, int32_t width, int32_t height)
{
    if (detail::is_empty_picture(width, height)) return;
    const int64_t w = width;
    const bool tight = uyvy_stride == 2 * w && dst_stride == 4 * w && (!WithAlpha || alpha_stride == width);
    const bool one_run = height == 1 || (tight && width % 2 == 0);
    const bool source_aligned = WithAlpha ? is_aligned16_2planes(uyvy, uyvy_stride, alpha, alpha_stride)
                                          : is_aligned16(uyvy, uyvy_stride);
    const variant v = pick_variant(source_aligned, is_aligned16(dst, dst_stride));
    with_variant(v, [&](auto sa, auto da) {
        rows_or_one_run(one_run, width, height, [&](int32_t r, int64_t count) {
            widen_run<decltype(sa)::value, decltype(da)::value, O, WithAlpha>(
                row_start(uyvy, uyvy_stride, r), WithAlpha ? row_start(alpha, alpha_stride, r) : nullptr,
                row_start(dst, dst_stride, r), count);
        });
    });
}

}  // namespace

void uyvy_to_yuva(const uint8_t* source, int32_t source_stride, uint8_t* destination, int32_t destination_stride,
                  int32_t width, int32_t height)
{
    widen<order::yuva, false>(source, source_stride, nullptr, 0, destination, destination_stride, width, height);
}

void uyva_to_yuva(const uint8_t* uyvy, int32_t uyvy_stride, const uint8_t* alpha, int32_t alpha_stride,
                  uint8_t* destination, int32_t destination_stride, int32_t width, int32_t height)
{
    widen<order::yuva, true>(uyvy, uyvy_stride, alpha, alpha_stride, destination, destination_stride, width, height);
}

void uyva_to_ayuv(const uint8_t* uyvy, int32_t uyvy_stride, const uint8_t* alpha, int32_t alpha_stride,
                  uint8_t* destination, int32_t destination_stride, int32_t width, int32_t height)
{
    widen<order::ayuv, true>(uyvy, uyvy_stride, alpha, alpha_stride, destination, destination_stride, width, height);
}

void uyva_to_ayuv_aa(const uint8_t* uyvy, const uint8_t* alpha, uint8_t* destination, int32_t count)
{
    widen_run<true, true, order::ayuv, true>(uyvy, alpha, destination, count);
}
void uyva_to_ayuv_au(const uint8_t* uyvy, const uint8_t* alpha, uint8_t* destination, int32_t count)
{
    widen_run<true, false, order::ayuv, true>(uyvy, alpha, destination, count);
}
void uyva_to_ayuv_ua(const uint8_t* uyvy, const uint8_t* alpha, uint8_t* destination, int32_t count)
{
    widen_run<false, true, order::ayuv, true>(uyvy, alpha, destination, count);
}
void uyva_to_ayuv_uu(const uint8_t* uyvy, const uint8_t* alpha, uint8_t* destination, int32_t count)
{
    widen_run<false, false, order::ayuv, true>(uyvy, alpha, destination, count);
}

}  // namespace fxlib
