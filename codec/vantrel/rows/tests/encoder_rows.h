#pragma once
// The encoder's side of the row decoders' tests: one macroblock of a mode
// coded in the plain syntax by the encoder's own coders, the fused coder for
// the modes without alpha and the per-mode coders for the others.
#include <algorithm>
#include <cstdint>

#include "codec/vantrel/bitstream/bit_writer.h"
#include "codec/vantrel/encoder/macroblock_coder.h"
#include "codec/vantrel/encoder/per_mode_coders.h"
#include "codec/vantrel/rows/row_family.h"

namespace vantrel::testing {

// Codes the samples of `s` (run-coded alpha: 16 rows of 16 bytes at block
// 12) with `matrix`. The fused coder leaves its blocks in scan order, the
// per-mode coders in natural order.
inline void encode_plain_macroblock(std::uint8_t mode, macroblock_state& s, bit_writer& w, mb_coder_context& context,
                                    const std::int16_t* matrix)
{
    const row_family& f = *row_family_of(mode);
    if (f.alpha == e_row_alpha::none) {
        s.mode = mode;
        std::copy(matrix, matrix + 64, s.quant_matrix);
        s.writer = &w;
        encode_macroblock(s);
        return;
    }
    const e_chroma_form chroma = f.colour_count == 6   ? e_chroma_form::c420
                                 : f.colour_count == 8 ? e_chroma_form::c422
                                                       : e_chroma_form::c444;
    const e_alpha_layout layout = f.alpha == e_row_alpha::runs ? e_alpha_layout::rows : e_alpha_layout::blocks;
    std::int16_t* no_reference = nullptr;
    context.quant_table = matrix;
    per_mode_coder(chroma, layout, e_quantiser_variant::plain)(context, s, w, no_reference);
}

}  // namespace vantrel::testing
