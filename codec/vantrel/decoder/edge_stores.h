#pragma once
// The line stores of the flat macroblock writers: a full-line form for a
// macroblock of 16 pixels and an edge form for the right-edge macroblock
// (k.mb_width_left = n below 16), which stores whole pixel pairs only up to the
// edge: ceil(n / 2) units, none for n <= 0. A unit is one pixel pair of the
// plane: 2 bytes (one byte per pixel, or 8-bit Cb/Cr of subsampled chroma) or
// 4 bytes (UYVY/YUY2, NV24 chroma, every P216 plane). The destination is not
// advanced. For odd n the last unit covers the pixel after the edge, so the
// caller's lines must hold the width rounded up to a pair.
#include <cstdint>

#include "codec/vantrel/frame/kernel_context.h"

namespace vantrel {

void fill_row_unit2(const kernel_context& k, std::uint8_t* dst, const std::uint8_t* pattern16);
void fill_row_unit2_edge(const kernel_context& k, std::uint8_t* dst, const std::uint8_t* pattern16);
void fill_row_unit4(const kernel_context& k, std::uint8_t* dst, const std::uint8_t* pattern16);
void fill_row_unit4_edge(const kernel_context& k, std::uint8_t* dst, const std::uint8_t* pattern16);
void fill_row_opaque(const kernel_context& k, std::uint8_t* dst);
void fill_row_opaque_edge(const kernel_context& k, std::uint8_t* dst);

// The run-coded alpha edge: unit k holds bytes 2k and 2k + 1 of the pattern
// (its own columns) instead of a repeated first unit.
void fill_row_unit2_edge_columns(const kernel_context& k, std::uint8_t* dst, const std::uint8_t* pattern16);

}  // namespace vantrel
