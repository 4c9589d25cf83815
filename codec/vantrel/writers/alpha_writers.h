#pragma once
// The decoder's alpha-plane writers and the flat alpha fills.
//
// A writer stores the alpha of one coded macroblock into
// kernel_context::alpha_plane (one byte per pixel, or one little-endian word
// for the 16-bit plane of PA16) and advances it by 16 samples whatever it
// stored; with the same shapes and limits as the macroblock writers (edge:
// the first mb_width_left samples of a line, exactly, so an odd width's last
// sample is stored alone; rows: the first mb_rows lines). A null alpha plane
// is left alone. Sources:
//   opaque  255, or 0xFFFF
//   runs    the run-coded buffer: row r of the macroblock at alpha_buffer +
//           16 r; 16-bit planes take a byte a as a * 257
//   dct     the four DCT-coded alpha blocks (top-left, bottom-left,
//           top-right, bottom-right, 128 bytes each): 8-bit element layout
//           copied, or 11-bit words shifted left by 5 (2047 gives 65504)
//   dct_words  the same blocks in 11-bit words (the RGB outputs' form) on an
//           8-bit plane: clamp(sample >> 3, 0, 255); its 16-bit writers are
//           those of dct
// The fills change nothing but the alpha buffer:
//   fill_alpha_mb_runs          every row of the run-coded buffer = alpha_row
//   fill_alpha_mb_dct_u8_dc11   every 8-bit sample = clamp(p >> 3, 0, 255)
//   fill_alpha_mb_dct_u8_dc8    every 8-bit sample = clamp(p, 0, 255)
//   fill_alpha_mb_dct_u11_dc11  every word = clamp(p, 0, 2047)
//   fill_alpha_mb_dct_u11_dc8   every word = clamp(int16(p << 3), 0, 2047)
// with p the alpha DC predictor (dc_predictors[3], signed); the 8-bit fills
// leave the bytes of the element layout that hold no sample as they are.
#include "codec/vantrel/frame/kernel_context.h"
#include "codec/vantrel/writers/macroblock_writers.h"

namespace vantrel {

enum class alpha_source : std::uint8_t { opaque, runs, dct, dct_words };

// The writer of a source, plane sample width (wide: 16 bits) and shape.
writer_kernel alpha_writer(alpha_source source, bool wide, bool edge, bool rows);

#define VANTREL_ALPHA_WRITER_SET(source, bits)                       \
    void write_alpha_mb_##source##_##bits(kernel_context&);          \
    void write_alpha_mb_##source##_##bits##_edge(kernel_context&);   \
    void write_alpha_mb_##source##_##bits##_rows(kernel_context&);   \
    void write_alpha_mb_##source##_##bits##_edge_rows(kernel_context&);

VANTREL_ALPHA_WRITER_SET(opaque, 8)
VANTREL_ALPHA_WRITER_SET(opaque, 16)
VANTREL_ALPHA_WRITER_SET(runs, 8)
VANTREL_ALPHA_WRITER_SET(runs, 16)
VANTREL_ALPHA_WRITER_SET(dct, 8)
VANTREL_ALPHA_WRITER_SET(dct, 16)
VANTREL_ALPHA_WRITER_SET(dct_words, 8)

#undef VANTREL_ALPHA_WRITER_SET

void fill_alpha_mb_runs(kernel_context& k);
void fill_alpha_mb_dct_u8_dc11(kernel_context& k);
void fill_alpha_mb_dct_u8_dc8(kernel_context& k);
void fill_alpha_mb_dct_u11_dc11(kernel_context& k);
void fill_alpha_mb_dct_u11_dc8(kernel_context& k);

// The flat fill of the DCT-coded alpha for a buffer width and DC precision.
writer_kernel dct_alpha_fill(bool wide, bool dc11);

}  // namespace vantrel
