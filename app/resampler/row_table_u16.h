#pragma once
// Row tables for 16-bit samples and their row pass: the frame of the byte
// tables with 16-bit gather indices (0 to 7 within an 8-sample window) and
// 16-bit weights; a sub-block makes four output samples, a group sixteen.
#include <cstdint>

namespace resampler {

// One channel per pixel: room for 32 + 160 * ceil(dst_width / 16) bytes.
void build_row_table_u16(uint8_t* table, float scale, float offset, int32_t src_width, int32_t dst_width);
// Two interleaved channels per pixel (samples 2x and 2x + 1): room for
// 32 + 160 * ceil(dst_width / 8) bytes.
void build_row_table_u16x2(uint8_t* table, float scale, float offset, int32_t src_width, int32_t dst_width);

// Runs the table over src_row and writes exactly count samples (2 * count
// bytes) to dst, which starts on a 16-byte boundary (_a) or anywhere (_u).
// Windows are the 8 samples from each base: up to 12 bytes past the row.
void scale_row_u16_a(const uint8_t* table, uint8_t* dst, const uint8_t* src_row, int32_t count);
void scale_row_u16_u(const uint8_t* table, uint8_t* dst, const uint8_t* src_row, int32_t count);

}  // namespace resampler
