#pragma once
// The fast encoder's RGB macroblock loaders: each converts one 16 x 16
// macroblock of 32-bit or 24-bit pixels at plane0 (stride0, negative for a
// bottom-up picture) to Y, Cb and Cr, lays the samples out as the blocks of
// its chroma form (luma 0, 2, 1, 3; chroma 4, 6 / 4, 6, 5, 7 / 4, 6, 5, 7, 8,
// 10, 9, 11), produces its alpha and finishes every block in that order. The
// loaders leave the source pointers to the row entry.
//
// Conversion, per pixel and matrix row (c0, c1, c2, c3) of
// rgb_to_ycbcr_matrix: S = c0 b0 + c1 b1 + c2 b2 + c3 b3 over the pixel's
// bytes in memory order (b3 is 0 for 24-bit pixels), floor(S / 32) saturated
// to 16 bits, plus 128 (Y) or 1024 (Cb, Cr) with 16-bit wrap: samples at
// eight times the 8-bit scale. The byte order lives in the matrix alone.
// Chroma: 4:2:0 and 4:2:2 take it from the even columns only, 4:2:0 then
// averages a line pair as (a + b + 1) >> 1; 4:4:4 converts every pixel.
//
// Edge forms: right and corner read mb_width_left columns (1 to 15; 16 or
// more reads them all) as pixel pairs, each pair inside when its first
// column is; a pair past the width repeats the last pair read, and the
// column past an odd width takes a copy of the last column, so that no
// loader reads outside the picture. Bottom and corner read mb_rows lines;
// later lines repeat the last luma (and 4:2:2, 4:4:4 chroma) line, and in
// 4:2:0 the chroma lines after the last pair repeat it, an odd last line
// standing alone.
//
// Alpha outputs: none; the run-coded buffer (16 lines of 16 bytes) from the
// fourth byte, or all 255; blocks 12, 14, 13, 15 (alpha predictor) of 8 x
// the fourth byte, or of 2040. 24-bit input is opaque in every alpha mode,
// whatever the alpha plane holds, and 32-bit input takes its fourth byte.
#include <cstdint>

#include "codec/vantrel/fast_encoder/block_loaders.h"

namespace vantrel {

struct kernel_context;

// The four matrices: BT.601 or BT.709 over pixels whose first three bytes
// are B, G, R or R, G, B.
void set_matrix_bt601_bgr(kernel_context& k);
void set_matrix_bt709_bgr(kernel_context& k);
void set_matrix_bt601_rgb(kernel_context& k);
void set_matrix_bt709_rgb(kernel_context& k);
// The matrix of the context's layout (4 to 7) and bt709 flag; other
// layouts leave the matrix as it was.
void set_rgb_matrix(kernel_context& k);

// 4:2:0: plain, alpha buffer from the fourth byte, opaque buffer, DCT alpha
// from the fourth byte; 24-bit plain and with an opaque buffer.
extern const block_loader_forms load_mb_rgb32_420, load_mb_rgb32_420a, load_mb_rgb32_420_opaque, load_mb_rgb32_420_alphadct;
extern const block_loader_forms load_mb_rgb24_420, load_mb_rgb24_420_opaque;
// 4:2:2 and 4:4:4: 32-bit plain, with an alpha buffer, with DCT alpha;
// 24-bit plain, with opaque DCT alpha (2040), with an opaque buffer.
extern const block_loader_forms load_mb_rgb32_422, load_mb_rgb32_422a, load_mb_rgb32_422_alphadct;
extern const block_loader_forms load_mb_rgb24_422, load_mb_rgb24_422_opaquedct, load_mb_rgb24_422_opaque;
extern const block_loader_forms load_mb_rgb32_444, load_mb_rgb32_444a, load_mb_rgb32_444_alphadct;
extern const block_loader_forms load_mb_rgb24_444, load_mb_rgb24_444_opaquedct, load_mb_rgb24_444_opaque;

// Every named loader of one instruction-set form; the names above are the
// reference form's entries.
struct rgb_loader_table {
    block_loader_forms rgb32_420, rgb32_420a, rgb32_420_opaque, rgb32_420_alphadct, rgb24_420, rgb24_420_opaque;
    block_loader_forms rgb32_422, rgb32_422a, rgb32_422_alphadct, rgb24_422, rgb24_422_opaquedct, rgb24_422_opaque;
    block_loader_forms rgb32_444, rgb32_444a, rgb32_444_alphadct, rgb24_444, rgb24_444_opaquedct, rgb24_444_opaque;
};

// The portable form, the reference of the others, and the SSE4.1 and AVX2
// forms (AVX2 runs only where the processor and the operating system have it).
extern const rgb_loader_table rgb_loaders_reference, rgb_loaders_sse41, rgb_loaders_avx2;

// The form the context's permissions (use_avx2) allow.
const rgb_loader_table& rgb_loaders_for(const kernel_context& k);

// The loaders of a table that a row takes: chroma 0 (4:2:0), 1 (4:2:2) or 2
// (4:4:4), alpha 0 (none), 1 (run-coded) or 2 (DCT blocks). Null where no
// mode codes it (24-bit 4:2:0 with DCT alpha).
const block_loader_forms* rgb_loaders_for(const rgb_loader_table& t, unsigned pixel_bytes, unsigned chroma, unsigned alpha);

}  // namespace vantrel
