#pragma once
// Dequantisation with the inverse DCT, and the DC-only fills, in place on one
// block of 64 coefficients (raster order, 8v + u).
//
// Block forms of the result:
//  - 8-bit form: four 32-byte quarters; quarter q holds line 2q in bytes 0-7 and
//    line 2q + 1 in bytes 8-15; bytes 16-31 are left as they were.
//  - 11-bit form: 64 16-bit words, sample (y, x) in word 8y + x, eight times the
//    sample (0..2047 from the transform).
#include <cstdint>

#include "codec/vantrel/decoder/kernel_set.h"

namespace vantrel {

// Byte offset of sample (y, x) in the 8-bit form.
constexpr unsigned u8_form_offset(unsigned y, unsigned x) { return 32 * (y / 2) + 8 * (y % 2) + x; }

// The transforms with an explicit matrix (the members read row.k.quant).
void dequant_idct_u8(std::int16_t* block, const std::int16_t* matrix);
void dequant_idct_u11(std::int16_t* block, const std::int16_t* matrix);
// The plain forms, one row and one column at a time: the definition the
// vector forms above follow bit for bit.
void dequant_idct_reference_u8(std::int16_t* block, const std::int16_t* matrix);
void dequant_idct_reference_u11(std::int16_t* block, const std::int16_t* matrix);

// The same transforms in AVX2, bit for bit the forms above; only for a
// processor that has_avx2_transforms() accepts.
void dequant_idct_u8_avx2(std::int16_t* block, const std::int16_t* matrix);
void dequant_idct_u11_avx2(std::int16_t* block, const std::int16_t* matrix);
void dequant_idct_block_u8_avx2(row_context& row, std::int16_t* block);
void dequant_idct_block_u11_avx2(row_context& row, std::int16_t* block);
// Whether this processor and its operating system run AVX2 (read once).
bool has_avx2_transforms();

// The members idct and dc_fill.
void dequant_idct_block_u8(row_context& row, std::int16_t* block);
void dequant_idct_block_u11(row_context& row, std::int16_t* block);
// 8-bit form from a DC in eighths: a negative DC fills 0, like the transform
// and the flat writers, so a DC means one colour on every path.
void dc_fill_block_u8_dc11(row_context& row, std::int16_t* block);
void dc_fill_block_u8_dc8(row_context& row, std::int16_t* block);   // DC limited to 0..255
void dc_fill_block_u11_dc11(row_context& row, std::int16_t* block); // DC unchanged
void dc_fill_block_u11_dc8(row_context& row, std::int16_t* block);  // DC x 8 (16-bit wrap), limited to 0..2047

// The fill values themselves, for the flat writers and the fills.
std::uint8_t dc_fill_value_u8_dc11(std::int16_t dc);
std::uint8_t dc_fill_value_u8_dc8(std::int16_t dc);
std::int16_t dc_fill_value_u11_dc11(std::int16_t dc);
std::int16_t dc_fill_value_u11_dc8(std::int16_t dc);

}  // namespace vantrel
