#pragma once
// Fixed-point lookup tables of the BT.601 studio-range conversions between
// 8-bit RGB and Y'CbCr. Each entry holds four signed 16-bit lanes in units of
// 1/32, laid out like the pixels they build, so a conversion is a few entry
// additions, a shift by 5 and a saturation. Built at compile time (constant
// initialisation), so no conversion can run before they are complete, and
// read-only afterwards.
#include <cstdint>

namespace Kelvo::Bitmaps::detail {

struct alignas(8) table_entry {
    std::int16_t lane[4];
};

// Indexed by an 8-bit R, G or B value. Lanes in the order of a packed pair:
// Cb part, Y part, Cr part, Y part again. The chroma parts are half-weights, so
// the entries of two pixels summed give the pair's average chroma.
struct rgb_to_ycbcr_tables {
    table_entry r[256];
    table_entry g[256];
    table_entry b[256];
};

// Indexed by an 8-bit Y', Cb or Cr value. Lanes B, G, R, A. The luma tables
// carry every constant offset, so one entry of each of three tables sums to the
// result.
struct ycbcr_to_rgb_tables {
    table_entry y_alpha[256];  // alpha lane 255 · 32
    table_entry y[256];        // alpha lane 0
    table_entry cb[256];
    table_entry cr[256];
};

extern const rgb_to_ycbcr_tables rgb_to_ycbcr_table;
extern const ycbcr_to_rgb_tables ycbcr_to_rgb_table;
// Lanes 0..2 of the first pixel of a pair, lanes 0, 2, 3 of the second.
extern const table_entry first_pixel_mask;
extern const table_entry second_pixel_mask;
// Cb entry 128 plus Cr entry 128: the chroma of a grey pixel.
extern const table_entry neutral_chroma;

}  // namespace Kelvo::Bitmaps::detail
