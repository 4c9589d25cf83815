#pragma once
// The kernel library's shared 16-byte constant vectors. The conversion
// kernels do not use them; the intra codec's pixel loaders, slice coders and
// DCT passes load them with aligned 16-byte loads. Words are signed 16-bit,
// dwords signed 32-bit, both little-endian as the processor reads them. The
// values are fixed at compile time and never change.
#include <cstdint>

namespace fxlib {

// Eight words 0x00FF: keeps the low byte of every word.
alignas(16) extern const int16_t mask_lo_bytes[8];

// All 128 bits set. Two separate copies: the first serves the slice coders and
// loaders of the intra decoder and encoder, the second the encoder's loaders
// and edge-column loaders.
alignas(16) extern const uint8_t all_ones[16];
alignas(16) extern const uint8_t all_ones_loaders[16];

// Forward and inverse DCT multipliers, eight equal words each:
// tan(pi/16), tan(2pi/16) and tan(3pi/16) - 1 in 1/65536, cos(4pi/16) in 1/32768.
alignas(16) extern const int16_t dct_tan1[8];
alignas(16) extern const int16_t dct_tan2[8];
alignas(16) extern const int16_t dct_tan3[8];
alignas(16) extern const int16_t dct_cos4[8];

// Rounding terms the forward DCT adds with signed saturation.
alignas(16) extern const int16_t fdct_round[8];
alignas(16) extern const int16_t fdct_round_6[8];
alignas(16) extern const int16_t fdct_round_10[8];
alignas(16) extern const int16_t fdct_one[8];

// The DCT row-pass tables: four tables of four vectors of eight words, for
// block rows 0 and 4, 1 and 7, 2 and 6, 3 and 5 in that order (see
// dct_row_table_for). Entry c_j of a table of kind k is
// 32768 * cos(k pi / 16) * cos(j pi / 16), rounded.
alignas(16) extern const int16_t fdct_row_tab[4][32];
alignas(16) extern const int16_t idct_row_tab[4][32];

// Which of the four row tables serves block row 0..7.
constexpr int dct_row_table_for(int block_row)
{
    constexpr int table[8] = {0, 1, 2, 3, 0, 3, 2, 1};
    return table[block_row & 7];
}

// The inverse DCT row pass's rounders: for block rows 0 to 7, four equal dwords.
alignas(16) extern const int32_t idct_row_rounder[8][4];

// Eight words 1024: the DC-only block's bias, each sample (DC + 1024) >> 3.
alignas(16) extern const int16_t idct_dc_bias[8];

}  // namespace fxlib
