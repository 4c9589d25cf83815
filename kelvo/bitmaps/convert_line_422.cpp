// The table-driven conversions between 8-bit BGR, BGRA or luma lines and
// packed 4:2:2 pairs. Every step is the lane arithmetic of the tables: 16-bit
// lane sums (none can overflow), an arithmetic shift by 5 and saturation to a
// byte.
#include <cstdint>

#include "kelvo/bitmaps/convert_line_rule.h"
#include "kelvo/bitmaps/ycbcr_tables.h"

namespace Kelvo::Bitmaps::detail {
namespace {

struct lanes {
    int v[4];
};

lanes load(const table_entry& e) { return {{e.lane[0], e.lane[1], e.lane[2], e.lane[3]}}; }

lanes operator+(const lanes& a, const lanes& b)
{
    return {{a.v[0] + b.v[0], a.v[1] + b.v[1], a.v[2] + b.v[2], a.v[3] + b.v[3]}};
}

lanes operator+(const lanes& a, const table_entry& b) { return a + load(b); }

lanes masked(const lanes& a, const table_entry& mask)
{
    lanes r{};
    for (int i = 0; i < 4; ++i) r.v[i] = a.v[i] & mask.lane[i];
    return r;
}

std::uint8_t saturate(int lane)
{
    const int v = lane >> 5;
    return static_cast<std::uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

// S of one source pixel: the sum of its R, G and B entries.
template <typename P>
lanes rgb_sum(const P& p)
{
    const rgb_to_ycbcr_tables& t = rgb_to_ycbcr_table;
    return load(t.r[p.r]) + t.g[p.g] + t.b[p.b];
}

pixel_ycbcr_u8 pack_pair(const lanes& first, const lanes& second)
{
    const lanes t = masked(first, first_pixel_mask) + masked(second, second_pixel_mask);
    return {saturate(t.v[0]), saturate(t.v[1]), saturate(t.v[2]), saturate(t.v[3])};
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
    for (int i = 0; i < count; ++i) dst[i].y = saturate(rgb_sum(src[i]).v[1]);
}

void store(const lanes& l, pixel_bgr_u8& out) { out = {saturate(l.v[0]), saturate(l.v[1]), saturate(l.v[2])}; }
void store(const lanes& l, pixel_bgra_u8& out)
{
    out = {saturate(l.v[0]), saturate(l.v[1]), saturate(l.v[2]), saturate(l.v[3])};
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
