/*
 * Codes one macroblock of a picture with alpha: colour blocks first, then alpha as four more
 * blocks or as run codes. One template holds the logic, and macros stamp out a named entry for
 * each combination and a lookup that returns it. Each block passes through transform and
 * quantiser, or is copied from its record, and then through scan, DC prediction and block writer.
 * DC predictors and the running alpha row live in the record and carry over between calls, so
 * macroblocks must be coded in order.
 */
#include "codec/vantrel/encoder/per_mode_coders.h"

#include <algorithm>
#include <cstring>

#include "codec/vantrel/bitstream/block_coder.h"
#include "codec/vantrel/bitstream/zigzag.h"
#include "codec/vantrel/encoder/alpha_run_coder.h"
#include "codec/vantrel/encoder/block_writers.h"
#include "codec/vantrel/encoder/forward_dct.h"
#include "codec/vantrel/encoder/quantiser.h"

namespace vantrel {

namespace {

// The fused coder's block sets serve here too: 4:2:0 and 4:2:2 take the first
// 6 and 8 blocks of the mode 0 and 2 sets, 4:4:4 the first 12 of mode 4; the
// alpha blocks are the last four of mode 9.
constexpr int colour_blocks(e_chroma_form chroma) {
    // Four luma blocks plus 2, 4 or 8 chroma blocks.
    return chroma == e_chroma_form::c420 ? 6 : chroma == e_chroma_form::c422 ? 8 : 12;
}

// Codes one block and leaves its quantised values in the block's slot. The predictor it updates is
// the one the next block of the same kind reads, so the order of calls shapes the output.
void code_one(mb_coder_context& context, macroblock_state& record, bit_writer& out, std::int16_t*& reference,
              e_quantiser_variant variant, const macroblock_block& block) {
    std::int16_t* samples = record.blocks[block.slot];
    if (variant == e_quantiser_variant::repeat) {
        // Records hold values that are already quantised, in natural order, so neither the
        // transform nor the quantiser may run on them again.
        std::memcpy(samples, reference, 64 * sizeof(std::int16_t));
        reference += 64;
    } else {
        forward_dct(samples);
        switch (variant) {
            case e_quantiser_variant::plain: quantise_block(samples, context.quant_table, reference); break;
            case e_quantiser_variant::store: quantise_block_store(samples, context.quant_table, reference); break;
            default: quantise_block_delta(samples, context.quant_table, reference); break;
        }
    }
    // The scan gets its own buffer so that the slot keeps the quantiser's natural order.
    alignas(16) std::int16_t scan[64];
    zigzag_block(scan, samples);
    std::int16_t& predictor = record.dc_predictor[static_cast<int>(block.kind)];
    const std::int16_t dc = scan[0];
    // Formed in full and saturated, so that no difference wraps into the
    // range the block writer accepts without comment.
    scan[0] = static_cast<std::int16_t>(std::clamp(predictor - dc, -32768, 32767));
    predictor = dc;
    if (uses_chroma_dc(block.kind)) write_block_chroma(scan, out, context.status);
    else write_block_luma(scan, out, context.status);
}

// `variant` is what the caller asked for and `used` what is really done; they differ when a store
// or delta call lacks room for its records. The work goes through a local cursor, so the caller's
// cursor moves only if the request was carried out.
template <e_chroma_form chroma, e_alpha_layout alpha, e_quantiser_variant variant>
void encode_mb(mb_coder_context& context, macroblock_state& record, bit_writer& out, std::int16_t*& reference) {
    const int count = per_mode_block_count(chroma, alpha);
    e_quantiser_variant used = variant;
    std::int16_t* cursor = reference;
    // The room for the whole macroblock is checked before its first block, so records are not left
    // half written. 4:2:0 with alpha blocks, for example, needs 10 x 64 = 640 values.
    if (variant != e_quantiser_variant::plain &&
        (reference == nullptr || context.reference_end == nullptr || context.reference_end - reference < 64 * count)) {
        // No room for this macroblock's records: nothing is read or written
        // there and the cursor stays.
        context.status |= e_status_reference;
        if (variant == e_quantiser_variant::repeat) return;
        used = e_quantiser_variant::plain;
        cursor = nullptr;
    }
    // The mode digits here only select a block list whose first entries are the wanted colour
    // blocks in coding order.
    const std::span<const macroblock_block> set = macroblock_blocks(chroma == e_chroma_form::c420   ? 0
                                                                    : chroma == e_chroma_form::c422 ? 2
                                                                                                    : 4);
    for (int i = 0; i < colour_blocks(chroma); ++i) code_one(context, record, out, cursor, used, set[i]);
    if constexpr (alpha == e_alpha_layout::blocks) {
        // Mode 9 falls to the default case of macroblock_blocks, the full list of 16, whose
        // entries 12 to 15 are the alpha blocks.
        const std::span<const macroblock_block> all = macroblock_blocks(9);
        for (int i = 12; i < 16; ++i) code_one(context, record, out, cursor, used, all[i]);
    } else {
        // 16 rows of 16 bytes are 256 bytes, exactly slots 12 and 13 at 128 bytes each. The colour
        // blocks use slots 0 to 11, so the loaded rows are still intact here.
        const auto* rows = reinterpret_cast<const std::uint8_t*>(record.blocks[12]);
        vlc_write_alpha_buffer(out, rows, 16, record.alpha_row.data());
    }
    if (used == variant) reference = cursor;
    // Also covers the run-coded alpha, whose own return value is not used above.
    if (!out.ok()) context.status |= e_status_overflow;
}

}  // namespace

// Gives 6, 8 or 12 with alpha rows and 10, 12 or 16 with alpha blocks. Alpha rows count as none
// because they have no records.
int per_mode_block_count(e_chroma_form chroma, e_alpha_layout alpha) {
    return colour_blocks(chroma) + (alpha == e_alpha_layout::blocks ? 4 : 0);
}

// Defines four entries for each row of the list: X(420, alpha, c420, rows) yields
// encode_mb_420_alpha_plain and its store, delta and repeat siblings. The parameter names are
// replaced after `::` as well, so e_alpha_layout::alpha turns into e_alpha_layout::rows.
#define VANTREL_DEFINE_PER_MODE(stem, layout, chroma, alpha)                                                    \
    void encode_mb_##stem##_##layout##_plain(mb_coder_context& c, macroblock_state& r, bit_writer& w,          \
                                             std::int16_t*& ref) {                                             \
        encode_mb<e_chroma_form::chroma, e_alpha_layout::alpha, e_quantiser_variant::plain>(c, r, w, ref);      \
    }                                                                                                          \
    void encode_mb_##stem##_##layout##_store(mb_coder_context& c, macroblock_state& r, bit_writer& w,          \
                                             std::int16_t*& ref) {                                             \
        encode_mb<e_chroma_form::chroma, e_alpha_layout::alpha, e_quantiser_variant::store>(c, r, w, ref);      \
    }                                                                                                          \
    void encode_mb_##stem##_##layout##_delta(mb_coder_context& c, macroblock_state& r, bit_writer& w,          \
                                             std::int16_t*& ref) {                                             \
        encode_mb<e_chroma_form::chroma, e_alpha_layout::alpha, e_quantiser_variant::delta>(c, r, w, ref);      \
    }                                                                                                          \
    void encode_mb_##stem##_##layout##_repeat(mb_coder_context& c, macroblock_state& r, bit_writer& w,         \
                                              std::int16_t*& ref) {                                            \
        encode_mb<e_chroma_form::chroma, e_alpha_layout::alpha, e_quantiser_variant::repeat>(c, r, w, ref);     \
    }
VANTREL_PER_MODE_CODERS(VANTREL_DEFINE_PER_MODE)
#undef VANTREL_DEFINE_PER_MODE

mb_coder per_mode_coder(e_chroma_form chroma, e_alpha_layout alpha, e_quantiser_variant variant) {
// The parameters are called ch and al because the body also names the function's own `chroma` and
// `alpha`, which the macro must leave alone.
#define VANTREL_PICK(stem, layout, ch, al)                                                        \
    if (chroma == e_chroma_form::ch && alpha == e_alpha_layout::al) {                              \
        switch (variant) {                                                                         \
            case e_quantiser_variant::plain: return encode_mb_##stem##_##layout##_plain;           \
            case e_quantiser_variant::store: return encode_mb_##stem##_##layout##_store;           \
            case e_quantiser_variant::delta: return encode_mb_##stem##_##layout##_delta;           \
            case e_quantiser_variant::repeat: return encode_mb_##stem##_##layout##_repeat;         \
        }                                                                                          \
    }
    // Expands to one test per row of the list, the same list that defines the entries. Values
    // outside the enumerations match nothing and give a null pointer.
    VANTREL_PER_MODE_CODERS(VANTREL_PICK)
#undef VANTREL_PICK
    return nullptr;
}

}  // namespace vantrel
