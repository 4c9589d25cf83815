/*
 * Splits UYVY into separate red, green and blue planes with 16-bit SSE arithmetic at a scale of
 * 64. A picture entry hands its table of four kernels to rgbp_picture, which picks one by
 * alignment and calls it once for the whole picture or once per row. Each kernel is the same row
 * template, which takes blocks of 16 pixels first and finishes with pairs.
 */
#include "codec/fxlib/uyvy_to_rgb/uyvy_to_rgbp.h"

#include "codec/fxlib/frame/alignment.h"
#include "codec/fxlib/frame/empty_picture.h"
#include "codec/fxlib/frame/vector_access.h"

#include <smmintrin.h>

#include <limits>

namespace fxlib {

namespace {

// Chroma weights times 64: 102 stands for about 1.59. Blue uses 128, exactly 2, for both matrices
// and so has no field.
struct factors {
    int red_cr, green_cb, green_cr;
};
constexpr factors bt601{102, 25, 52};
constexpr factors bt709{115, 14, 34};

// The shift comes before the clamp and rounds down. Y = 16 with neutral chroma gives 74 * 16 -
// 1192 = -8, which shifts to -1 and becomes 0; Y = 235 gives 16198 and becomes 253.
inline uint8_t clamp6(int v)
{
    v >>= 6;
    return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
}

template <const factors& F, bool sa, bool da>
void rgbp_row(const uint8_t* src, uint8_t* red, uint8_t* green, uint8_t* blue, int32_t count)
{
    if (count < 2) return;
    const ptrdiff_t n = count;
    ptrdiff_t i = 0;
    if (n >= 16) {
        // 18944 is 74 * 256. Each 16-bit word holds Y above a chroma byte, so the high half of the
        // product is 74 * Y plus a small chroma share, with no masking. That share can show: Y =
        // 20 with neutral chroma gives 325 >> 6 = 5 here, but 288 >> 6 = 4 in the pair loop.
        const __m128i luma = _mm_set1_epi16(18944), bias = _mm_set1_epi16(1192);
        // Copies each pair's Cb and Cr beside both of its pixels, giving one (Cb, Cr) byte pair
        // per 16-bit lane.
        const __m128i spread = _mm_setr_epi8(0, 2, 0, 2, 4, 6, 4, 6, 8, 10, 8, 10, 12, 14, 12, 14);
        const __m128i neutral = _mm_set1_epi8(char(0x80));
        // (Cb factor, Cr factor) byte pairs against the signed (Cb', Cr').
        const __m128i red_pair = _mm_set1_epi16(int16_t(F.red_cr << 8));
        const __m128i green_pair = _mm_set1_epi16(int16_t(F.green_cr << 8 | F.green_cb));
        // 128 works as a byte factor because maddubs reads its first operand as unsigned; the
        // signed chroma must stay second.
        const __m128i blue_pair = _mm_set1_epi16(128);
        auto eight = [&](__m128i s, __m128i& r, __m128i& g, __m128i& b) {
            const __m128i l = _mm_sub_epi16(_mm_mulhi_epu16(s, luma), bias);
            const __m128i c = _mm_sub_epi8(_mm_shuffle_epi8(s, spread), neutral);
            // Saturation matters most for blue: Y and Cb of 255 reach 17751 + 16256 = 34007, which
            // would wrap to a negative number and pack to 0. Held at 32767 it shifts to 511 and
            // packs to 255.
            r = _mm_srai_epi16(_mm_adds_epi16(l, _mm_maddubs_epi16(red_pair, c)), 6);
            g = _mm_srai_epi16(_mm_subs_epi16(l, _mm_maddubs_epi16(green_pair, c)), 6);
            b = _mm_srai_epi16(_mm_adds_epi16(l, _mm_maddubs_epi16(blue_pair, c)), 6);
        };
        for (; n - i >= 16; i += 16) {
            __m128i r0, g0, b0, r1, g1, b1;
            eight(simd::load<sa>(src + 2 * i), r0, g0, b0);
            eight(simd::load<sa>(src + 2 * i + 16), r1, g1, b1);
            simd::store<da>(red + i, _mm_packus_epi16(r0, r1));
            simd::store<da>(green + i, _mm_packus_epi16(g0, g1));
            simd::store<da>(blue + i, _mm_packus_epi16(b0, b1));
        }
    }
    // For a count of 37, the blocks cover 32 pixels and this loop 4 more.
    for (; n - i >= 2; i += 2) {
        const uint8_t* p = src + 2 * i;
        const int cb = p[0] - 128, cr = p[2] - 128;
        for (int k = 0; k < 2; ++k) {
            const int l = 74 * p[1 + 2 * k] - 1192;
            red[i + k] = clamp6(l + F.red_cr * cr);
            green[i + k] = clamp6(l - (F.green_cb * cb + F.green_cr * cr));
            blue[i + k] = clamp6(l + 128 * cb);
        }
    }
}

using row_fn = void (*)(const uint8_t*, uint8_t*, uint8_t*, uint8_t*, int32_t);

void rgbp_picture(const row_fn (&rows)[4], const uint8_t* src, int32_t ss, uint8_t* r, uint8_t* g, uint8_t* b,
                  int32_t ds, int32_t width, int32_t height)
{
    if (detail::is_empty_picture(width, height)) return;
    // The kernel has one flag for all three stores, so a single unaligned plane moves all of them
    // to the unaligned form.
    const bool da = is_aligned16(r, ds) && is_aligned16(g, ds) && is_aligned16(b, ds);
    const row_fn f = rows[int(pick_variant(is_aligned16(src, ss), da))];
    const int64_t pixels = int64_t(width) * height;
    // The product is taken in 64 bits: 65536 x 32768 is one more than an int32_t holds and goes
    // row by row. Joining rows also moves block boundaries: a 24 x 2 picture is three full blocks
    // as one run, but separate rows each end in 8 pixels from the pair loop.
    if (height == 1 ||
        (ds == width && ss == int64_t(width) * 2 && pixels <= std::numeric_limits<int32_t>::max())) {
        f(src, r, g, b, int32_t(pixels));
        return;
    }
    for (int32_t y = 0; y < height; ++y) {
        // Widened before multiplying, as the offset of a late row can exceed 32 bits.
        const int64_t d = int64_t(y) * ds;
        f(src + int64_t(y) * ss, r + d, g + d, b + d, width);
    }
}

// The order must match the variant value used as the index in rgbp_picture.
const row_fn rows601[4] = {uyvy_to_rgbp_bt601_aa, uyvy_to_rgbp_bt601_au, uyvy_to_rgbp_bt601_ua,
                           uyvy_to_rgbp_bt601_uu};
const row_fn rows709[4] = {uyvy_to_rgbp_bt709_aa, uyvy_to_rgbp_bt709_au, uyvy_to_rgbp_bt709_ua,
                           uyvy_to_rgbp_bt709_uu};

}  // namespace

#define FXLIB_RGBP_ROW(NAME, F, SA, DA)                                                 \
    void NAME(const uint8_t* s, uint8_t* r, uint8_t* g, uint8_t* b, int32_t n)          \
    {                                                                                   \
        rgbp_row<F, SA, DA>(s, r, g, b, n);                                             \
    }
FXLIB_RGBP_ROW(uyvy_to_rgbp_bt601_aa, bt601, true, true)
FXLIB_RGBP_ROW(uyvy_to_rgbp_bt601_au, bt601, true, false)
FXLIB_RGBP_ROW(uyvy_to_rgbp_bt601_ua, bt601, false, true)
FXLIB_RGBP_ROW(uyvy_to_rgbp_bt601_uu, bt601, false, false)
FXLIB_RGBP_ROW(uyvy_to_rgbp_bt709_aa, bt709, true, true)
FXLIB_RGBP_ROW(uyvy_to_rgbp_bt709_au, bt709, true, false)
FXLIB_RGBP_ROW(uyvy_to_rgbp_bt709_ua, bt709, false, true)
FXLIB_RGBP_ROW(uyvy_to_rgbp_bt709_uu, bt709, false, false)
#undef FXLIB_RGBP_ROW

void uyvy_to_rgbp_bt601(const uint8_t* s, int32_t ss, uint8_t* r, uint8_t* g, uint8_t* b, int32_t ds, int32_t w,
                        int32_t h)
{
    rgbp_picture(rows601, s, ss, r, g, b, ds, w, h);
}

void uyvy_to_rgbp_bt709(const uint8_t* s, int32_t ss, uint8_t* r, uint8_t* g, uint8_t* b, int32_t ds, int32_t w,
                        int32_t h)
{
    rgbp_picture(rows709, s, ss, r, g, b, ds, w, h);
}

// The fallback is the reverse of uyvy_to_bgra: a matrix of 0 means BT.601 here and BT.709 there.
void uyvy_to_rgbp(const uint8_t* s, int32_t ss, uint8_t* r, uint8_t* g, uint8_t* b, int32_t ds, int32_t w, int32_t h,
                  int32_t matrix)
{
    // The default is BT.601 here: only 709 selects BT.709.
    if (matrix == 709) uyvy_to_rgbp_bt709(s, ss, r, g, b, ds, w, h);
    else uyvy_to_rgbp_bt601(s, ss, r, g, b, ds, w, h);
}

}  // namespace fxlib
