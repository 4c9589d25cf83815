#pragma once
// The per-mode macroblock coders: the coders of the pictures with alpha, for
// each chroma form (4:2:0, 4:2:2, 4:4:4) and alpha layout (run-coded alpha
// rows, or four DCT-coded alpha blocks), in the three quantiser variants
// (plain, store, delta) and a repeat variant. Per block: forward DCT, the variant's quantiser
// (quantiser.h), zigzag, DC prediction and the block writer of its component
// (block_writers.h); run-coded alpha follows the chroma blocks as two halves
// (alpha_run_coder.h). All eighteen are one template; the names below are its
// entries.
//
// The block area of the record holds the loaded samples on entry and each
// coded block's quantiser output (natural order) on exit; in the run-coded
// layout the alpha rows sit in the storage of blocks 12 and 13. The reference
// cursor moves one record of 64 values per coded block in every variant; a
// store or delta call whose records would pass `reference_end` codes the
// macroblock as plain instead, leaves the records alone and reports
// e_status_reference.
//
// The repeat variant codes the colour (and alpha) blocks from their records
// again, without a transform, and the alpha rows from the record as loaded:
// the repeat pass of a picture with run-coded alpha must carry its alpha too,
// and the records hold none of it. Without records it codes nothing and
// reports e_status_reference.
#include <cstdint>

#include "codec/vantrel/bitstream/bit_writer.h"
#include "codec/vantrel/encoder/macroblock_coder.h"

namespace vantrel {

enum class e_chroma_form : std::uint8_t { c420, c422, c444 };
enum class e_alpha_layout : std::uint8_t { rows, blocks };
enum class e_quantiser_variant : std::uint8_t { plain, store, delta, repeat };

// What the coders read of their codec context, and the status they raise
// (block_coder.h bits) for the caller to OR into the context's word.
struct mb_coder_context {
    const std::int16_t* quant_table = nullptr;
    const std::int16_t* reference_end = nullptr;
    std::uint16_t status = 0;
};

using mb_coder = void (*)(mb_coder_context& context, macroblock_state& record, bit_writer& out,
                          std::int16_t*& reference);

// The coder of a chroma form, alpha layout and variant.
mb_coder per_mode_coder(e_chroma_form chroma, e_alpha_layout alpha, e_quantiser_variant variant);

// Blocks (and so reference records) one macroblock takes.
int per_mode_block_count(e_chroma_form chroma, e_alpha_layout alpha);

#define VANTREL_PER_MODE_CODERS(X)              \
    X(420, alpha, c420, rows)                   \
    X(420, alphaalt, c420, blocks)              \
    X(422, alpha, c422, rows)                   \
    X(422, alphaalt, c422, blocks)              \
    X(444, alpha, c444, rows)                   \
    X(444, alphaalt, c444, blocks)

#define VANTREL_DECLARE_PER_MODE(stem, layout, chroma, alpha)                                                  \
    void encode_mb_##stem##_##layout##_plain(mb_coder_context&, macroblock_state&, bit_writer&, std::int16_t*&); \
    void encode_mb_##stem##_##layout##_store(mb_coder_context&, macroblock_state&, bit_writer&, std::int16_t*&); \
    void encode_mb_##stem##_##layout##_delta(mb_coder_context&, macroblock_state&, bit_writer&, std::int16_t*&); \
    void encode_mb_##stem##_##layout##_repeat(mb_coder_context&, macroblock_state&, bit_writer&, std::int16_t*&);
VANTREL_PER_MODE_CODERS(VANTREL_DECLARE_PER_MODE)
#undef VANTREL_DECLARE_PER_MODE

}  // namespace vantrel
