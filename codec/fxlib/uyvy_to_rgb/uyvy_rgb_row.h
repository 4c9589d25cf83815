#pragma once
// The one row body behind every UYVY to 4-byte RGB row kernel, with the
// fourth byte taken from an 8-bit alpha plane (uyva) or set to 255 (uyvy).
// Internal linkage, like the other kernel bodies of the library, so that no
// translation unit built for another instruction set can share its code.
//
// A run of n pixels goes 8 at a time while at least 8 remain, then pair by
// pair; an odd last pixel is neither read nor written. Both steps form the
// luma term as exactly 74 x Y - 1192 (the rule of rgb_rule.h): the 8-pixel
// step masks the chroma byte out of each little-endian word before the
// multiply, so a pixel's colour never depends on where in a run it falls.
#include "codec/fxlib/frame/vector_access.h"
#include "codec/fxlib/yuv_to_rgb/rgb_rule.h"

#include <smmintrin.h>
#include <tmmintrin.h>

#include <cstddef>
#include <cstdint>

namespace fxlib {
namespace {

// Byte pairs (coefficient on Cb - 128, coefficient on Cr - 128) of one output
// channel, repeated for the eight pixels of a step.
inline __m128i coefficient_pairs(int8_t on_cb, int8_t on_cr)
{
    return _mm_set1_epi16(int16_t(uint16_t(uint8_t(on_cb)) | uint16_t(uint16_t(uint8_t(on_cr)) << 8)));
}

// Alpha: whether the fourth byte comes from a plane (one byte per pixel).
template <rgb_matrix M, rgb_order O, bool Alpha, bool SourceAligned, bool DestinationAligned>
void uyvy_rgb_row(const uint8_t* picture, const uint8_t* alpha, uint8_t* out, int32_t count)
{
    if (count < 2) return;
    constexpr rgb_coefficients k = coefficients_of(M);
    const ptrdiff_t n = count;
    ptrdiff_t i = 0;
    if (n >= 8) {
        const __m128i bias = _mm_set1_epi8(char(128));
        const __m128i spread = _mm_setr_epi8(0, 2, 0, 2, 4, 6, 4, 6, 8, 10, 8, 10, 12, 14, 12, 14);
        const __m128i luma_scale = _mm_set1_epi16(int16_t(rgb_luma_scale * 256));
        const __m128i luma_offset = _mm_set1_epi16(int16_t(rgb_luma_offset));
        const __m128i luma_byte = _mm_set1_epi16(int16_t(0xFF00));
        // Every coefficient is 0..128 and so fits the unsigned operand of the
        // byte multiply-add; 128 x -128 is the largest pair sum and fits 16 bits.
        const __m128i red = coefficient_pairs(0, int8_t(k.r_from_cr));
        const __m128i green = coefficient_pairs(int8_t(k.g_from_cb), int8_t(k.g_from_cr));
        const __m128i blue = coefficient_pairs(int8_t(k.b_from_cb), 0);
        for (; n - i >= 8; i += 8) {
            const __m128i v = simd::load<SourceAligned>(picture + 2 * i);
            const __m128i luma = _mm_sub_epi16(_mm_mulhi_epu16(_mm_and_si128(v, luma_byte), luma_scale), luma_offset);
            const __m128i chroma = _mm_sub_epi8(_mm_shuffle_epi8(v, spread), bias);
            const __m128i r = _mm_srai_epi16(_mm_add_epi16(luma, _mm_maddubs_epi16(red, chroma)), 6);
            const __m128i g = _mm_srai_epi16(_mm_sub_epi16(luma, _mm_maddubs_epi16(green, chroma)), 6);
            // The blue sum reaches 34007; saturating at 32767 still clamps to 255.
            const __m128i b = _mm_srai_epi16(_mm_adds_epi16(luma, _mm_maddubs_epi16(blue, chroma)), 6);
            // The fourth byte: the alpha bytes, or the offset lanes, which
            // saturate to 255 when packed.
            __m128i fourth;
            if constexpr (Alpha) fourth = _mm_cvtepu8_epi16(simd::load8(alpha + i));
            else fourth = luma_offset;
            const __m128i first_third =
                O == rgb_order::bgra ? _mm_packus_epi16(b, r) : _mm_packus_epi16(r, b);
            const __m128i second_fourth = _mm_packus_epi16(g, fourth);
            const __m128i low = _mm_unpacklo_epi8(first_third, second_fourth);
            const __m128i high = _mm_unpackhi_epi8(first_third, second_fourth);
            simd::store<DestinationAligned>(out + 4 * i, _mm_unpacklo_epi16(low, high));
            simd::store<DestinationAligned>(out + 4 * i + 16, _mm_unpackhi_epi16(low, high));
        }
    }
    for (; n - i >= 2; i += 2) {
        const uint8_t* p = picture + 2 * i;
        const uint8_t a0 = Alpha ? alpha[i] : 255;
        const uint8_t a1 = Alpha ? alpha[i + 1] : 255;
        ycbcr_to_rgb_pixel<M, O>(out + 4 * i, p[1], p[0], p[2], a0);
        ycbcr_to_rgb_pixel<M, O>(out + 4 * i + 4, p[3], p[0], p[2], a1);
    }
}

}  // namespace
}  // namespace fxlib
