#pragma once
// The horizontal resampling table of the 8-bit paths (the format of
// row_table_format.h): a layout byte, then groups of 160 bytes, each making
// 32 output bytes from 16-byte windows of the source row, byte-pair gathers
// and 6-bit weights. The builders here fill it for rows of one-byte samples
// (luma or one chroma plane) and for rows of interleaved Cb, Cr pairs.
#include <cstddef>
#include <cstdint>

namespace resampler {

// Bytes of a table whose groups cover `output_bytes` output bytes.
inline size_t resample_table_bytes(int32_t output_bytes) { return 32 + 160 * size_t((output_bytes + 31) / 32); }

// Source width c of one-byte samples (at least 2) to n output samples; output
// k at position offset + k x scale, clamped so both taps lie in the row.
// Layout 0 (one window per eight outputs) below scale 2.01 when every tap
// fits its window, layout 1 (two windows per eight outputs) otherwise.
void build_resample_table(uint8_t* table, float scale, float offset, int32_t source_width, int32_t output_count);

// The same for c interleaved Cb, Cr pairs (at least 2) to n output pairs; both
// bytes of a pair take the pair's taps and weight.
void build_cbcr_resample_table(uint8_t* table, float scale, float offset, int32_t source_pairs,
                               int32_t output_pairs);

// Runs a table over a source row of source_bytes bytes and writes exactly
// count bytes to line (16-byte aligned). Windows that would reach past the
// row's end are read from a zero-padded copy of its last bytes, so nothing
// outside the row is read.
void resample_line(const uint8_t* table, uint8_t* line, const uint8_t* source_row, int32_t count,
                   int32_t source_bytes);

}  // namespace resampler
