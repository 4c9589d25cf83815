#pragma once
// The block area a macroblock loader fills and a macroblock coder reads: 16
// blocks of 8 x 8 signed 16-bit samples, row after row (sample row y, column x
// of a block is its element 8 * y + x). It is the first member of the
// encoder's kernel context; loaders take a pointer to its 1024 samples.
//
//   block  0  Y rows 0-7,  columns 0-7      block  2  Y rows 0-7,  columns 8-15
//   block  1  Y rows 8-15, columns 0-7      block  3  Y rows 8-15, columns 8-15
//   blocks 4, 5   Cb left column half (4:2:0 uses block 4 alone, 8 x 8)
//   blocks 6, 7   Cr left column half (4:2:0 uses block 6 alone, 8 x 8)
//   blocks 8, 9   Cb right column half (4:4:4 only)
//   blocks 10, 11 Cr right column half (4:4:4 only)
//   blocks 12-15  alpha: either four 16-bit blocks placed like Y (second
//                 layout), or 16 rows of 16 unsigned bytes in the storage of
//                 blocks 12 and 13 (standard layout, the "alpha rows").
//
// Blocks b and b + 1 of a column half are contiguous, so a 16-row column half
// is one run of 16 rows of 8 samples.
#include <cstddef>
#include <cstdint>

namespace vantrel {

inline constexpr int block_count = 16;
inline constexpr int block_samples = 64;
inline constexpr int block_area_samples = block_count * block_samples;

// First block of each 16-row column half.
inline constexpr int luma_left_block = 0;
inline constexpr int luma_right_block = 2;
inline constexpr int cb_left_block = 4;
inline constexpr int cr_left_block = 6;
inline constexpr int cb_right_block = 8;
inline constexpr int cr_right_block = 10;
inline constexpr int alpha_left_block = 12;
inline constexpr int alpha_right_block = 14;

// Byte offset of the alpha rows inside the block area, and their size.
inline constexpr std::size_t alpha_rows_offset = std::size_t(alpha_left_block) * block_samples * 2;
inline constexpr int alpha_row_bytes = 16;
inline constexpr int alpha_row_count = 16;

// The alpha rows view of a block area (byte access, so no aliasing concern).
inline std::uint8_t* alpha_rows(std::int16_t* blocks) {
    return reinterpret_cast<std::uint8_t*>(blocks) + alpha_rows_offset;
}
inline const std::uint8_t* alpha_rows(const std::int16_t* blocks) {
    return reinterpret_cast<const std::uint8_t*>(blocks) + alpha_rows_offset;
}

// Value of a column that lies right of the picture in an edge macroblock (Y,
// Cb, Cr and picture alpha); opaque alpha is written as 255 everywhere.
inline constexpr std::uint8_t edge_fill_value = 128;
inline constexpr std::uint8_t opaque_alpha = 255;

}  // namespace vantrel
