#pragma once
// Byte row kernels: the row pass that runs a row table over one source row,
// and the line blend, in the alignment variants their callers name.
#include <cstdint>

namespace resampler {

// Runs the table over src_row and writes exactly count bytes to dst (any
// address). Windows are read as the table places them: up to 16 bytes from
// each base, which the table builders keep within 12 bytes past the row.
void scale_row_u8_u(const uint8_t* table, uint8_t* dst, const uint8_t* src_row, int32_t count);
// The same for dst on a 16-byte boundary.
void scale_row_u8_aligned(const uint8_t* table, uint8_t* dst, const uint8_t* src_row, int32_t count);

// The same, reading nothing past the src_bytes bytes of the row: windows
// that reach further read a zero-padded copy of the row's end.
void scale_row_u8_bounded(const uint8_t* table, uint8_t* dst, bool dst_aligned, const uint8_t* src_row,
                          int32_t src_bytes, int32_t count);

// Byte k of dst = (upper[k] * (64 - weight) + lower[k] * weight) >> 6 for k
// below count. The letters name the alignment the caller guarantees: lines
// (upper and lower) first, dst second. Nothing past count bytes of either
// line is read, so source rows may be blended in place.
void blend_rows_u8_aa(uint8_t* dst, const uint8_t* upper, const uint8_t* lower, int32_t weight, int32_t count);
void blend_rows_u8_au(uint8_t* dst, const uint8_t* upper, const uint8_t* lower, int32_t weight, int32_t count);
void blend_rows_u8_ua(uint8_t* dst, const uint8_t* upper, const uint8_t* lower, int32_t weight, int32_t count);
void blend_rows_u8_uu(uint8_t* dst, const uint8_t* upper, const uint8_t* lower, int32_t weight, int32_t count);

}  // namespace resampler
