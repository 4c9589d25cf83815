#pragma once
// The flat macroblock writers: a run of macroblocks that the skip syntax
// leaves uncoded, stored in the colour of the DC predictors.
//
// write_flat_mb_<layout>[_<alpha>][_rows]_<dc11|dc8>(context, count) writes
// up to count (1 to 31) macroblocks from the current position, for every
// YCbCr layout (uyvy, yuy2, nv12, nv16, nv24, p216) and alpha mode (none;
// opaque_alpha 255 / 0xFFFF; alpha_runs the running alpha row, column x
// taking alpha_row[x], widened by 257 for 16 bits; alpha_dct the alpha
// predictor by the colour rule). Colour of a predictor p (signed 16 bits):
//   8-bit layouts: dc11 clamp(p >> 3, 0, 255), dc8 clamp(p, 0, 255)
//   P216 words:    32 x (dc11 clamp(p, 0, 2047), dc8 clamp(int16(p << 3), 0, 2047))
// Per macroblock: with mb_width_left 16 or more a full macroblock (rows
// forms: the first mb_rows lines), with 1 to 15 a right-edge macroblock of
// that many pixels, after which the call returns whatever is left of count;
// with 0 or less the call returns at once and changes nothing. Every
// macroblock written advances plane0, plane1 and (alpha forms) alpha_plane
// as the macroblock writers do and lowers mb_width_left by 16. The edge cut
// is the macroblock writers' (macroblock_writers.h). Predictors, alpha_row
// and the blocks are left as they are.
#include "codec/vantrel/frame/kernel_context.h"

namespace vantrel {

// The RGB layouts' members, one for the modes without DCT-coded alpha and one
// for those with it. Per macroblock (same run loop and limits as above):
// every colour block (all twelve, whatever the mode's chroma) is filled with
// its component's predictor as the 11-bit DC fill of the DC precision gives
// it; write_flat_mb_rgb_alpha_dct fills the four 11-bit alpha blocks with the
// alpha predictor the same way, write_flat_mb_rgb runs the row's flat alpha
// (the running alpha row of the run-coded modes) so that a 32-bit pixel
// carries the alpha a coded flat-alpha macroblock would; then the row's
// colour writer and alpha-plane writer (full, or edge below 16 pixels) from
// kernel_context::rgb_flat_writers store the macroblock and advance
// plane0 and alpha_plane. A flat macroblock thus stores exactly what a coded
// macroblock whose blocks carry only the predictors' DC stores, an alpha
// plane beside a 24-bit picture included.
void write_flat_mb_rgb(kernel_context& k, int count);
void write_flat_mb_rgb_alpha_dct(kernel_context& k, int count);

// The kernel set's flat_mb slot type: the named members go straight into it.
using flat_mb_kernel = void (*)(kernel_context&, int count);
using flat_kernel = flat_mb_kernel;

enum class flat_alpha_mode : std::uint8_t { none, opaque_alpha, alpha_runs, alpha_dct };

// The flat writer of a layout, alpha mode, strip shape and DC precision;
// null for a layout without one here (the RGB layouts).
flat_mb_kernel flat_writer(pixel_layout layout, flat_alpha_mode alpha, bool rows, bool dc11);

#define VANTREL_FLAT_PRECISIONS(stem)                      \
    void stem##_dc11(kernel_context&, int count);     \
    void stem##_dc8(kernel_context&, int count);
#define VANTREL_FLAT_SET(layout)                                                                   \
    VANTREL_FLAT_PRECISIONS(write_flat_mb_##layout)                                                \
    VANTREL_FLAT_PRECISIONS(write_flat_mb_##layout##_rows)                                         \
    VANTREL_FLAT_PRECISIONS(write_flat_mb_##layout##_opaque_alpha)                                 \
    VANTREL_FLAT_PRECISIONS(write_flat_mb_##layout##_opaque_alpha_rows)                            \
    VANTREL_FLAT_PRECISIONS(write_flat_mb_##layout##_alpha_runs)                                   \
    VANTREL_FLAT_PRECISIONS(write_flat_mb_##layout##_alpha_runs_rows)                              \
    VANTREL_FLAT_PRECISIONS(write_flat_mb_##layout##_alpha_dct)                                    \
    VANTREL_FLAT_PRECISIONS(write_flat_mb_##layout##_alpha_dct_rows)

VANTREL_FLAT_SET(uyvy)
VANTREL_FLAT_SET(yuy2)
VANTREL_FLAT_SET(nv12)
VANTREL_FLAT_SET(nv16)
VANTREL_FLAT_SET(nv24)
VANTREL_FLAT_SET(p216)

#undef VANTREL_FLAT_SET
#undef VANTREL_FLAT_PRECISIONS

}  // namespace vantrel
