/*
 * Repacks UYVY colour plus alpha into two planes, one interleaving luma with alpha and one
 * interleaving Cb with Cr. The alpha is the luma of a second UYVY picture, copied or stretched, or
 * a plain 8-bit plane. The public picture functions go through repack, which picks the access
 * variant, decides whether rows can be joined, and calls ya_uv_run. The expand functions enter
 * ya_uv_run directly, so there the caller answers for alignment.
 */
#include "codec/fxlib/unpack/ya_uv.h"

#include "codec/fxlib/alpha/luma_range.h"
#include "codec/fxlib/frame/empty_picture.h"
#include "codec/fxlib/frame/row_dispatch.h"
#include "codec/fxlib/frame/vector_access.h"

namespace fxlib {

namespace {

using namespace detail;

// Fixed at compile time, since it sets the alpha layout: 2 bytes per pixel in a carrier, 1 in a
// plane.
enum class alpha_from { carrier, plane };

// Every output byte has one source byte: YA byte 2j is colour byte 2j + 1,
// YA byte 2j + 1 the alpha of pixel j, UV byte j colour byte 2j. So a run of
// count pixels converts every pixel, an odd last one included, and rows that
// lie back to back may be one run whatever the width.
template <bool SA, bool DA, alpha_from From, bool Stretch>
void ya_uv_run(const uint8_t* colour, const uint8_t* alpha, uint8_t* ya, uint8_t* uv, int64_t count)
{
    const __m128i low_byte = _mm_set1_epi16(0xFF);
    int64_t i = 0;
    // A block of 32 pixels reads 64 colour bytes and 64 carrier or 32 plane bytes, and writes 64
    // YA and 32 UV bytes. A count of 70 takes two blocks and leaves 6 pixels to the scalar loop.
    for (; count - i >= 32; i += 32) {
        const uint8_t* c = colour + 2 * i;
        simd::prefetch_ahead(c);
        const __m128i c0 = simd::load<SA>(c), c1 = simd::load<SA>(c + 16), c2 = simd::load<SA>(c + 32), c3 = simd::load<SA>(c + 48);
        const __m128i y_lo = uyvy_luma_bytes(c0, c1), y_hi = uyvy_luma_bytes(c2, c3);
        __m128i a_lo, a_hi;
        if constexpr (From == alpha_from::carrier) {
            const uint8_t* k = alpha + 2 * i;
            simd::prefetch_ahead(k);
            const __m128i k0 = simd::load<SA>(k), k1 = simd::load<SA>(k + 16), k2 = simd::load<SA>(k + 32), k3 = simd::load<SA>(k + 48);
            if constexpr (Stretch) {
                a_lo = uyvy_luma_bytes_stretched(k0, k1);
                a_hi = uyvy_luma_bytes_stretched(k2, k3);
            } else {
                a_lo = uyvy_luma_bytes(k0, k1);
                a_hi = uyvy_luma_bytes(k2, k3);
            }
        } else {
            simd::prefetch_ahead(alpha + i);
            // The alpha plane is loaded under SA as well, so an aligned variant needs both colour
            // and alpha on 16 bytes.
            a_lo = simd::load<SA>(alpha + i);
            a_hi = simd::load<SA>(alpha + i + 16);
        }
        uint8_t* d = ya + 2 * i;
        // The low unpack interleaves pixels 0 to 7 as Y, A, Y, A, and the high one pixels 8 to 15,
        // so the four stores must keep this order.
        simd::store<DA>(d, _mm_unpacklo_epi8(y_lo, a_lo));
        simd::store<DA>(d + 16, _mm_unpackhi_epi8(y_lo, a_lo));
        simd::store<DA>(d + 32, _mm_unpacklo_epi8(y_hi, a_hi));
        simd::store<DA>(d + 48, _mm_unpackhi_epi8(y_hi, a_hi));
        // The low byte of each 16-bit lane is Cb or Cr in turn, and packing keeps that order.
        // Without the mask the luma in the high byte would make the pack saturate.
        simd::store<DA>(uv + i, _mm_packus_epi16(_mm_and_si128(c0, low_byte), _mm_and_si128(c1, low_byte)));
        simd::store<DA>(uv + i + 16, _mm_packus_epi16(_mm_and_si128(c2, low_byte), _mm_and_si128(c3, low_byte)));
    }
    // Steps by pixel, not by pair, so an odd last pixel is converted too: with a count of 5, i = 4
    // stores colour byte 8, its pair's Cb.
    for (; i < count; ++i) {
        uint8_t a;
        // Has to give the same result as uyvy_luma_bytes_stretched above, or a pixel's alpha would
        // depend on whether it fell in a block or in the remainder.
        if constexpr (From == alpha_from::carrier) a = Stretch ? stretch_video_to_full(alpha[2 * i + 1]) : alpha[2 * i + 1];
        else a = alpha[i];
        ya[2 * i] = colour[2 * i + 1];
        ya[2 * i + 1] = a;
        uv[i] = colour[2 * i];
    }
}

template <alpha_from From>
void repack(const uint8_t* colour, int32_t colour_stride, const uint8_t* alpha, int32_t alpha_stride, uint8_t* ya,
            int32_t ya_stride, uint8_t* uv, int32_t uv_stride, int32_t width, int32_t height, bool stretch)
{
    if (detail::is_empty_picture(width, height)) return;
    const int64_t w = width;
    // Bytes in a tight alpha row, which the joining test below compares with the stride. Working
    // from the 64-bit w keeps the doubling from overflowing.
    const int64_t alpha_row = From == alpha_from::carrier ? 2 * w : w;
    // No even width is asked for, unlike a split by pairs. With tight rows of 5 pixels, row 1
    // starts at run pixel 5, whose UV byte 5 comes from colour byte 10, the first byte of that
    // row.
    const bool one_run = height == 1 || (uv_stride == width && ya_stride == 2 * w && colour_stride == 2 * w &&
                                         alpha_stride == alpha_row);
    // One flag covers both sources and one both destinations, because ya_uv_run has a single SA
    // and a single DA.
    const variant v = pick_variant(is_aligned16_2planes(colour, colour_stride, alpha, alpha_stride),
                                   is_aligned16_2planes(ya, ya_stride, uv, uv_stride));
    with_variant(v, [&](auto sa, auto da) {
        constexpr bool SA = decltype(sa)::value, DA = decltype(da)::value;
        rows_or_one_run(one_run, width, height, [&](int32_t r, int64_t count) {
            const uint8_t* c = row_start(colour, colour_stride, r);
            const uint8_t* a = row_start(alpha, alpha_stride, r);
            uint8_t* y = row_start(ya, ya_stride, r);
            uint8_t* u = row_start(uv, uv_stride, r);
            // Turns the run-time flag into a template argument once per run, so the pixel loops do
            // not test it. With an alpha plane, stretch has no effect.
            if constexpr (From == alpha_from::carrier) {
                if (stretch) ya_uv_run<SA, DA, From, true>(c, a, y, u, count);
                else ya_uv_run<SA, DA, From, false>(c, a, y, u, count);
            } else {
                ya_uv_run<SA, DA, From, false>(c, a, y, u, count);
            }
        });
    });
}

}  // namespace

void uyvy_uyvy_to_ya_uv(const uint8_t* colour, int32_t colour_stride, const uint8_t* carrier, int32_t carrier_stride,
                        uint8_t* ya, int32_t ya_stride, uint8_t* uv, int32_t uv_stride, int32_t width,
                        int32_t height, bool stretch)
{
    repack<alpha_from::carrier>(colour, colour_stride, carrier, carrier_stride, ya, ya_stride, uv, uv_stride, width,
                                height, stretch);
}

// The alpha bytes are copied as they are; the false passed on is not read for a plane.
void uyva_to_ya_uv(const uint8_t* colour, int32_t colour_stride, const uint8_t* alpha, int32_t alpha_stride,
                   uint8_t* ya, int32_t ya_stride, uint8_t* uv, int32_t uv_stride, int32_t width, int32_t height)
{
    repack<alpha_from::plane>(colour, colour_stride, alpha, alpha_stride, ya, ya_stride, uv, uv_stride, width, height,
                              false);
}

// The first letter covers colour and carrier together, the second ya and uv together. Here all
// four pointers must be on 16 bytes; count may be odd, and 0 writes nothing.
void uyvy_uyvy_to_ya_uv_expand_aa(const uint8_t* colour, const uint8_t* carrier, uint8_t* ya, uint8_t* uv,
                                  int32_t count)
{
    ya_uv_run<true, true, alpha_from::carrier, true>(colour, carrier, ya, uv, count);
}
// Both sources on 16 bytes, with no demand on ya and uv.
void uyvy_uyvy_to_ya_uv_expand_au(const uint8_t* colour, const uint8_t* carrier, uint8_t* ya, uint8_t* uv,
                                  int32_t count)
{
    ya_uv_run<true, false, alpha_from::carrier, true>(colour, carrier, ya, uv, count);
}
// Both destinations on 16 bytes, with no demand on colour and carrier.
void uyvy_uyvy_to_ya_uv_expand_ua(const uint8_t* colour, const uint8_t* carrier, uint8_t* ya, uint8_t* uv,
                                  int32_t count)
{
    ya_uv_run<false, true, alpha_from::carrier, true>(colour, carrier, ya, uv, count);
}
// Takes pointers of any alignment.
void uyvy_uyvy_to_ya_uv_expand_uu(const uint8_t* colour, const uint8_t* carrier, uint8_t* ya, uint8_t* uv,
                                  int32_t count)
{
    ya_uv_run<false, false, alpha_from::carrier, true>(colour, carrier, ya, uv, count);
}

}  // namespace fxlib
