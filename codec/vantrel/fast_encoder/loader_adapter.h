#pragma once
// The row entry's loaders for the layouts without block loaders of their
// own yet (NV12, NV16, NV24): each runs the encoder's macroblock loader of
// the format (subsampling in the mode's coded form) and brings its blocks
// onto the transform's scale (samples x 8), then transforms and finishes
// every block of the mode as the other layouts' loaders do; run-coded alpha
// goes to the alpha buffer. One loader serves every part
// (luma, chroma and alpha), in the full and bottom forms alike, and in the
// right and corner forms alike.
#include "codec/vantrel/fast_encoder/block_loaders.h"

namespace vantrel {

// The two-plane 8-bit layouts (NV12, NV16, NV24: luma at plane0, Cb,Cr
// pairs at plane1 at the pitch the encoder's loaders derive from stride0).
extern const block_loader_forms load_macroblock_nv12, load_macroblock_nv16, load_macroblock_nv24;

}  // namespace vantrel
