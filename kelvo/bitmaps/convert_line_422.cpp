// The table-driven conversions between 8-bit BGR, BGRA or luma lines and
// packed 4:2:2 pairs. Every step is the lane arithmetic of the tables: 16-bit
// lane sums (none can overflow), an arithmetic shift by 5 and saturation to a
// byte.
#include <emmintrin.h>

#include <cstdint>
#include <cstring>

#include "kelvo/bitmaps/convert_line_rule.h"
#include "kelvo/bitmaps/ycbcr_tables.h"

namespace Kelvo::Bitmaps::detail {
namespace {

// Four 16-bit lanes of one table entry, in the low half of a vector register.
struct lanes {
    __m128i v;
};

lanes load(const table_entry& e) { return {_mm_loadl_epi64(reinterpret_cast<const __m128i*>(&e))}; }
lanes operator+(const lanes& a, const lanes& b) { return {_mm_add_epi16(a.v, b.v)}; }
lanes operator+(const lanes& a, const table_entry& b) { return a + load(b); }
lanes masked(const lanes& a, const table_entry& mask) { return {_mm_and_si128(a.v, load(mask).v)}; }

// Every lane shifted right by 5 and saturated to a byte, lane 0 lowest.
std::uint32_t saturate(const lanes& l)
{
    return static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(_mm_srai_epi16(l.v, 5), _mm_setzero_si128())));
}
std::uint8_t saturated_lane(const lanes& l, int lane) { return static_cast<std::uint8_t>(saturate(l) >> (8 * lane)); }

// S of one source pixel: the sum of its R, G and B entries.
template <typename P>
lanes rgb_sum(const P& p)
{
    const rgb_to_ycbcr_tables& t = rgb_to_ycbcr_table;
    return load(t.r[p.r]) + t.g[p.g] + t.b[p.b];
}

pixel_ycbcr_u8 pack_pair(const lanes& first, const lanes& second)
{
    const std::uint32_t bytes = saturate(masked(first, first_pixel_mask) + masked(second, second_pixel_mask));
    pixel_ycbcr_u8 pair;
    std::memcpy(&pair, &bytes, sizeof pair);
    return pair;
}

// BGR or BGRA to pairs: chroma averaged over the pair; an odd last pixel
// forms a pair with itself.
template <typename P>
void rgb_to_422(const P* src, pixel_ycbcr_u8* dst, int count)
{
    int i = 0;
    for (; i + 1 < count; i += 2) *dst++ = pack_pair(rgb_sum(src[i]), rgb_sum(src[i + 1]));
    if (i < count) {
        const lanes s = rgb_sum(src[i]);
        *dst = pack_pair(s, s);
    }
}

template <typename P>
void rgb_to_y(const P* src, pixel_y_u8* dst, int count)
{
    for (int i = 0; i < count; ++i) dst[i].y = saturated_lane(rgb_sum(src[i]), 1);
}

template <typename P>
void store(const lanes& l, P& out)
{
    const std::uint32_t bytes = saturate(l);
    std::memcpy(&out, &bytes, sizeof out);  // B, G, R (and A) in lane order
}

// Pairs to BGR or BGRA: both pixels take the pair's chroma unchanged.
template <typename P>
void ycbcr_to_rgb(const pixel_ycbcr_u8* src, P* dst, int count)
{
    const ycbcr_to_rgb_tables& t = ycbcr_to_rgb_table;
    const table_entry* luma = sizeof(P) == 4 ? t.y_alpha : t.y;
    int i = 0;
    for (; i + 1 < count; i += 2, ++src) {
        const lanes c = load(t.cb[src->cb]) + t.cr[src->cr];
        store(c + luma[src->y0], dst[i]);
        store(c + luma[src->y1], dst[i + 1]);
    }
    if (i < count) store(load(t.cb[src->cb]) + t.cr[src->cr] + luma[src->y0], dst[i]);
}

}  // namespace

template <>
struct line_rule<pixel_bgr_u8, pixel_ycbcr_u8> {
    static void run(const pixel_bgr_u8* s, pixel_ycbcr_u8* d, int n) { rgb_to_422(s, d, n); }
};
template <>
struct line_rule<pixel_bgra_u8, pixel_ycbcr_u8> {
    static void run(const pixel_bgra_u8* s, pixel_ycbcr_u8* d, int n) { rgb_to_422(s, d, n); }
};
template <>
struct line_rule<pixel_bgr_u8, pixel_y_u8> {
    static void run(const pixel_bgr_u8* s, pixel_y_u8* d, int n) { rgb_to_y(s, d, n); }
};
template <>
struct line_rule<pixel_bgra_u8, pixel_y_u8> {
    static void run(const pixel_bgra_u8* s, pixel_y_u8* d, int n) { rgb_to_y(s, d, n); }
};
template <>
struct line_rule<pixel_y_u8, pixel_ycbcr_u8> {
    static void run(const pixel_y_u8* s, pixel_ycbcr_u8* d, int n)
    {
        int i = 0;
        for (; i + 1 < n; i += 2) *d++ = {128, s[i].y, 128, s[i + 1].y};
        if (i < n) *d = {128, s[i].y, 128, s[i].y};
    }
};
template <>
struct line_rule<pixel_ycbcr_u8, pixel_bgr_u8> {
    static void run(const pixel_ycbcr_u8* s, pixel_bgr_u8* d, int n) { ycbcr_to_rgb(s, d, n); }
};
template <>
struct line_rule<pixel_ycbcr_u8, pixel_bgra_u8> {
    static void run(const pixel_ycbcr_u8* s, pixel_bgra_u8* d, int n) { ycbcr_to_rgb(s, d, n); }
};
template <>
struct line_rule<pixel_ycbcr_u8, pixel_y_u8> {
    static void run(const pixel_ycbcr_u8* s, pixel_y_u8* d, int n)
    {
        for (int i = 0; i < n; ++i) d[i].y = (i & 1) ? s[i / 2].y1 : s[i / 2].y0;
    }
};
// Grey to BGRA expands studio range to full range.
template <>
struct line_rule<pixel_y_u8, pixel_bgra_u8> {
    static void run(const pixel_y_u8* s, pixel_bgra_u8* d, int n)
    {
        const lanes neutral = load(neutral_chroma);
        for (int i = 0; i < n; ++i) store(neutral + ycbcr_to_rgb_table.y_alpha[s[i].y], d[i]);
    }
};

}  // namespace Kelvo::Bitmaps::detail

using namespace Kelvo::Bitmaps;
KELVO_CONVERT_LINE_INSTANCE(pixel_bgr_u8, pixel_ycbcr_u8);
KELVO_CONVERT_LINE_INSTANCE(pixel_bgra_u8, pixel_ycbcr_u8);
KELVO_CONVERT_LINE_INSTANCE(pixel_bgr_u8, pixel_y_u8);
KELVO_CONVERT_LINE_INSTANCE(pixel_bgra_u8, pixel_y_u8);
KELVO_CONVERT_LINE_INSTANCE(pixel_y_u8, pixel_ycbcr_u8);
KELVO_CONVERT_LINE_INSTANCE(pixel_ycbcr_u8, pixel_bgr_u8);
KELVO_CONVERT_LINE_INSTANCE(pixel_ycbcr_u8, pixel_bgra_u8);
KELVO_CONVERT_LINE_INSTANCE(pixel_ycbcr_u8, pixel_y_u8);
KELVO_CONVERT_LINE_INSTANCE(pixel_y_u8, pixel_bgra_u8);
