#pragma once
// The luma bytes of UYVY vectors, copied or stretched from video range to
// full range, and the scalar range conversions. Alpha travels as UYVY luma in
// the alpha streams, so these serve every kernel that takes alpha from there.
#include <immintrin.h>

#include <cstdint>

namespace fxlib::detail {

// 16 .. 235 to 0 .. 255: 17 and below give 0, 234 and above 255.
constexpr uint8_t stretch_video_to_full(uint8_t y)
{
    const int v = ((int(y) - 17) * 301) >> 8;
    return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
}

// 0 .. 255 to 16 .. 235.
constexpr uint8_t squeeze_full_to_video(uint8_t v) { return uint8_t(((int(v) * 220) >> 8) + 16); }

// 4096 .. 60160 to 0 .. 65535.
constexpr uint16_t stretch_video_to_full_u16(uint16_t v)
{
    if (v <= 4096) return 0;
    if (v >= 60160) return 65535;
    return uint16_t(((uint32_t(v) - 4096) * 1197) >> 10);
}

// The 16 luma bytes of 32 UYVY bytes: the high byte of every 16-bit lane.
inline __m128i uyvy_luma_bytes(__m128i first, __m128i second)
{
    return _mm_packus_epi16(_mm_srli_epi16(first, 8), _mm_srli_epi16(second, 8));
}

// The same, stretched: 17 is taken off each luma byte with saturation (the
// chroma bytes drop to 0 against 255), and the high product of the lane
// (Y - 17) x 256 with 301 is ((Y - 17) x 301) >> 8; the pack saturates.
inline __m128i uyvy_luma_bytes_stretched(__m128i first, __m128i second)
{
    const __m128i offset = _mm_set1_epi16(0x11FF);
    const __m128i factor = _mm_set1_epi16(301);
    first = _mm_mulhi_epu16(_mm_subs_epu8(first, offset), factor);
    second = _mm_mulhi_epu16(_mm_subs_epu8(second, offset), factor);
    return _mm_packus_epi16(first, second);
}

}  // namespace fxlib::detail
