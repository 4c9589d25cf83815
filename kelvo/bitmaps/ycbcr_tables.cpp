#include "kelvo/bitmaps/ycbcr_tables.h"

namespace Kelvo::Bitmaps::detail {
namespace {

// k · i / 256 rounded toward minus infinity.
constexpr int f(int k, int i) { return (k * i) >> 8; }
// Halving that rounds toward zero.
constexpr int h(int x) { return x / 2; }

constexpr table_entry entry(int l0, int l1, int l2, int l3)
{
    return {{static_cast<std::int16_t>(l0), static_cast<std::int16_t>(l1), static_cast<std::int16_t>(l2),
             static_cast<std::int16_t>(l3)}};
}

constexpr rgb_to_ycbcr_tables make_rgb_to_ycbcr()
{
    rgb_to_ycbcr_tables t{};
    for (int i = 0; i < 256; ++i) {
        // BT.601 studio range in units of 1/8192; 528 = (16 + 0.5) · 32 and 4113
        // = (128 + 0.5) · 32 plus the 1 every halved chroma term gets.
        t.r[i] = entry(h(f(-1211, i) + 4113), f(2105, i) + 528, h(f(3596, i) + 4113), f(2105, i) + 528);
        t.g[i] = entry(h(f(-2383, i) + 1), f(4129, i), h(f(-3014, i) + 1), f(4129, i));
        t.b[i] = entry(h(f(3596, i) + 1), f(803, i), h(f(-581, i) + 1), f(803, i));
    }
    return t;
}

// Floor of a single-precision value that fits an int.
constexpr int floor_int(float v)
{
    const int t = static_cast<int>(v);
    return static_cast<float>(t) > v ? t - 1 : t;
}

constexpr ycbcr_to_rgb_tables make_ycbcr_to_rgb()
{
    ycbcr_to_rgb_tables t{};
    for (int i = 0; i < 256; ++i) {
        const float fi = static_cast<float>(i);
        const float p = fi * 1.164f;
        const int b = floor_int((p - 276.928f) * 32.0f + 0.5f);
        const int g = floor_int((p + 135.488f) * 32.0f + 0.5f);
        const int r = floor_int((p - 222.912f) * 32.0f + 0.5f);
        t.y_alpha[i] = entry(b, g, r, floor_int(8160.5f));
        t.y[i] = entry(b, g, r, 0);
        t.cb[i] = entry(floor_int((fi * 2.018f) * 32.0f + 0.5f), floor_int(0.5f - (fi * 0.391f) * 32.0f), 0, 0);
        t.cr[i] = entry(0, floor_int(0.5f - (fi * 0.813f) * 32.0f), floor_int((fi * 1.596f) * 32.0f + 0.5f), 0);
    }
    return t;
}

constexpr table_entry sum(const table_entry& a, const table_entry& b)
{
    return entry(a.lane[0] + b.lane[0], a.lane[1] + b.lane[1], a.lane[2] + b.lane[2], a.lane[3] + b.lane[3]);
}

}  // namespace

// Built in the order each depends on: the RGB tables, the masks, the Y'CbCr
// tables, then the neutral chroma read from the finished chroma tables.
constexpr rgb_to_ycbcr_tables rgb_to_ycbcr_table = make_rgb_to_ycbcr();
constexpr table_entry first_pixel_mask = entry(-1, -1, -1, 0);
constexpr table_entry second_pixel_mask = entry(-1, 0, -1, -1);
constexpr ycbcr_to_rgb_tables ycbcr_to_rgb_table = make_ycbcr_to_rgb();
constexpr table_entry neutral_chroma = sum(ycbcr_to_rgb_table.cb[128], ycbcr_to_rgb_table.cr[128]);

}  // namespace Kelvo::Bitmaps::detail
