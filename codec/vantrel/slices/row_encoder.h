#pragma once
// The macroblock-row kernel behind the row frames' slice coders: one call
// codes mb_rows lines of mb_width_left pixels, whole macroblocks and then one
// right-edge macroblock of the remainder, in the skip syntax, with the DC in
// the precision the block asks for.
//
// In the skip syntax (mb_skip_syntax nonzero, as row frames ask) a
// macroblock whose blocks all sit at their DC predictors without AC
// coefficients goes uncoded, counted into the skip run written before the
// next coded macroblock or at the row's end. A coded macroblock takes the
// flagged form (a prefix per block, two bits for an empty one) unless the
// plain form is shorter. Run-coded alpha takes part: a macroblock goes
// uncoded, or carries the flat-alpha bit 1, only when each of its 16 alpha
// lines is the running alpha row the decoder rebuilds it from; DCT-coded
// alpha blocks count as the colour blocks do. Without the skip syntax every
// macroblock is coded in full (a skip code of 0, the kind bit 1, the colour
// blocks and, in the modes with alpha, the alpha flag 0 and the alpha data).
//
// The DC predictors and the running alpha row start afresh at every call, as
// the row decoder's do. With dc_precision's low bits set the DC is coded in
// whole samples: the matrix's DC entry is 4096 and the predictors start at
// 128.
//
// Layouts: UYVY (UYVA with an alpha plane), YUY2, the RGB layouts, NV12,
// NV16, NV24 and P216 (P216A with an alpha plane), plane 1 at stride1 as the
// row coders lay it out. A mode or layout it has no coder for codes nothing
// and sets the block's status, as does an output that cannot hold the row.
#include "codec/vantrel/frame/kernel_context.h"

namespace vantrel {

void encode_macroblock_row(kernel_context& block);

}  // namespace vantrel
