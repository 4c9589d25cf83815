/*
 * Splits packed UYVY into separate Y, Cb and Cr planes without changing a sample. Both entry
 * points leave early for an empty picture, choose aligned or unaligned access once for the whole
 * picture, and pass runs of pixels to split_run. That kernel handles blocks of 32 pixels and then
 * single pairs. The 4:2:2 path may treat tightly packed rows as one long run, while the 4:2:0 path
 * goes row by row because odd rows need the kernel without chroma.
 */
#include "codec/fxlib/unpack/uyvy_to_planar.h"

#include "codec/fxlib/alpha/luma_range.h"
#include "codec/fxlib/frame/empty_picture.h"
#include "codec/fxlib/frame/row_dispatch.h"
#include "codec/fxlib/frame/vector_access.h"

namespace fxlib {

namespace {

using namespace detail;

// The whole pairs of a run of count pixels; the chroma only when the row
// contributes it. A group is 32 pixels: four 16-byte loads give 32 luma
// bytes (high byte of each 16-bit lane), 16 Cb bytes (low byte of each
// 32-bit lane) and 16 Cr bytes (third byte of each 32-bit lane).
// Byte Shift / 8 of every 32-bit lane of four vectors, as 16 bytes.
template <int Shift>
inline __m128i dword_bytes(__m128i a0, __m128i a1, __m128i a2, __m128i a3)
{
    const __m128i low_byte = _mm_set1_epi32(0xFF);
    const auto lane = [&](__m128i a) { return _mm_and_si128(_mm_srli_epi32(a, Shift), low_byte); };
    // The mask has to come before the packs, which saturate: a lane above 255 would clip instead
    // of dropping its high bits. Bytes 10, 20, 30, 40 load as 0x281E140A; shifted by 16 and masked
    // this leaves 0x1E, the Cr value 30.
    return _mm_packus_epi16(_mm_packus_epi32(lane(a0), lane(a1)), _mm_packus_epi32(lane(a2), lane(a3)));
}

// With Chroma false, cb and cr are never used and may be null. A count of 70 is 35 pairs: two
// blocks of 16, then 3 pairs in the scalar loop.
template <bool SA, bool DA, bool Chroma>
void split_run(const uint8_t* src, uint8_t* y, uint8_t* cb, uint8_t* cr, int64_t count)
{
    const int64_t pairs = count / 2;
    int64_t k = 0;
    // A block moves the source by 64 bytes, luma by 32 and chroma by 16, so planes that start on
    // 16 bytes stay aligned throughout.
    for (; pairs - k >= 16; k += 16) {
        const uint8_t* s = src + 4 * k;
        const __m128i a0 = simd::load<SA>(s), a1 = simd::load<SA>(s + 16);
        const __m128i a2 = simd::load<SA>(s + 32), a3 = simd::load<SA>(s + 48);
        simd::store<DA>(y + 2 * k, uyvy_luma_bytes(a0, a1));
        simd::store<DA>(y + 2 * k + 16, uyvy_luma_bytes(a2, a3));
        if constexpr (Chroma) {
            simd::store<DA>(cb + k, dword_bytes<0>(a0, a1, a2, a3));
            simd::store<DA>(cr + k, dword_bytes<16>(a0, a1, a2, a3));
        }
    }
    for (; k < pairs; ++k) {
        const uint8_t* s = src + 4 * k;
        y[2 * k] = s[1];
        y[2 * k + 1] = s[3];
        if constexpr (Chroma) {
            cb[k] = s[0];
            cr[k] = s[2];
        }
    }
}

}  // namespace

void uyvy_to_i422(const uint8_t* source, int32_t source_stride, uint8_t* y, int32_t y_stride, uint8_t* cb,
                  int32_t cb_stride, uint8_t* cr, int32_t cr_stride, int32_t width, int32_t height)
{
    if (detail::is_empty_picture(width, height)) return;
    // Joining rows needs an even width: two rows of 5 pixels hold 2 pairs each, but a run of 10
    // would make 5 pairs and mix the rows. The product is 64-bit so that a large width cannot
    // overflow.
    const bool one_run = height == 1 || (y_stride == width && int64_t(source_stride) == 2 * int64_t(width) &&
                                         cb_stride == y_stride / 2 && cr_stride == y_stride / 2 && width % 2 == 0);
    // DA governs the stores to all three planes, so they are tested together.
    const variant v = pick_variant(is_aligned16(source, source_stride),
                                   is_aligned16_3planes(y, y_stride, cb, cb_stride, cr, cr_stride));
    with_variant(v, [&](auto sa, auto da) {
        rows_or_one_run(one_run, width, height, [&](int32_t r, int64_t count) {
            split_run<decltype(sa)::value, decltype(da)::value, true>(
                row_start(source, source_stride, r), row_start(y, y_stride, r), row_start(cb, cb_stride, r),
                row_start(cr, cr_stride, r), count);
        });
    });
}

void uyvy_to_i420(const uint8_t* source, int32_t source_stride, uint8_t* y, int32_t y_stride, uint8_t* cb,
                  int32_t cb_stride, uint8_t* cr, int32_t cr_stride, int32_t width, int32_t height)
{
    if (detail::is_empty_picture(width, height)) return;
    const variant v = pick_variant(is_aligned16(source, source_stride),
                                   is_aligned16_3planes(y, y_stride, cb, cb_stride, cr, cr_stride));
    with_variant(v, [&](auto sa, auto da) {
        constexpr bool SA = decltype(sa)::value, DA = decltype(da)::value;
        for (int32_t r = 0; r < height; ++r) {
            const uint8_t* s = row_start(source, source_stride, r);
            uint8_t* yr = row_start(y, y_stride, r);
            // Row r feeds chroma row r / 2: with a height of 5, rows 0, 2 and 4 fill chroma rows
            // 0, 1 and 2. Odd rows pass null chroma pointers to the variant that leaves them
            // alone.
            if (r % 2 == 0)
                split_run<SA, DA, true>(s, yr, row_start(cb, cb_stride, r / 2), row_start(cr, cr_stride, r / 2), width);
            else split_run<SA, DA, false>(s, yr, nullptr, nullptr, width);
        }
    });
}

}  // namespace fxlib
