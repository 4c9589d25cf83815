#include "codec/vantrel/encoder/macroblock_coder.h"

#include <cstring>

#include "codec/vantrel/bitstream/block_coder.h"
#include "codec/vantrel/bitstream/zigzag.h"
#include "codec/vantrel/encoder/forward_dct.h"
#include "codec/vantrel/encoder/quantiser.h"

namespace vantrel {

namespace {

using k = e_block_kind;

// Luma top-left, top-right, bottom-left, bottom-right; Cb and Cr alternate;
// 4:2:2 chroma top then bottom; 4:4:4 chroma left column then right; alpha
// like luma.
constexpr macroblock_block all_blocks[16] = {
    {0, k::luma}, {2, k::luma}, {1, k::luma}, {3, k::luma}, {4, k::cb},  {6, k::cr},
    {5, k::cb},   {7, k::cr},   {8, k::cb},   {10, k::cr},  {9, k::cb},  {11, k::cr},
    {12, k::alpha}, {14, k::alpha}, {13, k::alpha}, {15, k::alpha}};
// Mode 7: 4:2:2 chroma, then the alpha blocks.
constexpr macroblock_block mode7_blocks[12] = {
    {0, k::luma}, {2, k::luma}, {1, k::luma}, {3, k::luma}, {4, k::cb},  {6, k::cr},
    {5, k::cb},   {7, k::cr},   {12, k::alpha}, {14, k::alpha}, {13, k::alpha}, {15, k::alpha}};

constexpr int predictor_index(e_block_kind kind) { return static_cast<int>(kind); }

constexpr std::int16_t whole_sample_dc_entry = 4096;

// Forward DCT and quantisation of one block of samples, the DC in the
// state's precision.
void transform_block(const macroblock_state& state, const std::int16_t* samples, std::int16_t* natural) {
    std::memcpy(natural, samples, 64 * sizeof(std::int16_t));
    forward_dct(natural);
    quantise_coefficients(natural, state.quant_matrix);
    // A whole-sample DC (0 to 255) is carried less 128, not 1024.
    if (whole_sample_dc(state)) natural[0] = static_cast<std::int16_t>(natural[0] + (1024 - 128));
}

}  // namespace

std::span<const macroblock_block> macroblock_blocks(std::uint8_t mode) {
    switch (mode) {
        case 0:
        case 1: return {all_blocks, 6};
        case 2:
        case 3: return {all_blocks, 8};
        case 4:
        case 5: return {all_blocks, 12};
        case 7: return {mode7_blocks, 12};
        default: return {all_blocks, 16};
    }
}

e_reference_mode reference_mode(const macroblock_state& state) {
    if (state.keep_reference == 0 || state.coef_ref == nullptr) return e_reference_mode::plain;
    if (state.repeat_reference != 0) return e_reference_mode::repeat;
    if (state.code_difference != 0) return e_reference_mode::delta;
    return e_reference_mode::store;
}

void set_dc_precision(macroblock_state& state, std::uint8_t precision) {
    state.dc_precision = precision;
    // 4096 / 32768 of a DC in eighths is the DC in whole samples.
    if (whole_sample_dc(state)) state.quant_matrix[0] = whole_sample_dc_entry;
}

void encode_macroblock(macroblock_state& state) { encode_macroblock_blocks(state, macroblock_blocks(state.mode)); }

void encode_macroblock_blocks(macroblock_state& state, std::span<const macroblock_block> blocks) {
    if (state.writer == nullptr) return;
    const vlc_tables& tables = codec_tables();
    e_reference_mode mode = reference_mode(state);
    if (mode != e_reference_mode::plain &&
        (state.coef_ref_end == nullptr || state.coef_ref_end - state.coef_ref < std::ptrdiff_t(64 * blocks.size()))) {
        // No records for this macroblock: code it without the reference (or,
        // in repeat mode, not at all) and say so, so the picture is not used
        // as if it were complete.
        state.coder_status |= e_status_reference;
        if (mode == e_reference_mode::repeat) return;
        mode = e_reference_mode::plain;
    }
    std::int16_t* reference = state.coef_ref;
    for (const macroblock_block& block : blocks) {
        std::int16_t* slot = state.blocks[block.slot];
        alignas(16) std::int16_t natural[64];
        if (mode == e_reference_mode::repeat) {
            std::memcpy(natural, reference, sizeof natural);
        } else {
            transform_block(state, slot, natural);
            if (mode == e_reference_mode::delta) {
                for (int i = 0; i < 64; ++i) {
                    // Differences reach -4095..4095 here and fit 16 bits; the
                    // block coder clamps what the syntax cannot carry.
                    const std::int16_t q = natural[i];
                    natural[i] = static_cast<std::int16_t>(q - reference[i]);
                    reference[i] = q;
                }
            } else if (mode == e_reference_mode::store) {
                std::memcpy(reference, natural, sizeof natural);
            }
        }
        if (mode != e_reference_mode::plain) reference += 64;
        zigzag_block(slot, natural);
        state.coder_status |=
            code_block(*state.writer, slot, state.dc_predictor[predictor_index(block.kind)], block.kind, tables);
    }
    state.coef_ref = reference;
}

void prepare_macroblock_blocks(macroblock_state& state, std::span<const macroblock_block> blocks,
                               std::uint8_t* flags) {
    for (std::size_t b = 0; b < blocks.size(); ++b) {
        std::int16_t* slot = state.blocks[blocks[b].slot];
        alignas(16) std::int16_t natural[64];
        transform_block(state, slot, natural);
        zigzag_block(slot, natural);
        std::int16_t& predictor = state.dc_predictor[predictor_index(blocks[b].kind)];
        int difference = predictor - slot[0];
        if (difference < dc_difference_min || difference > dc_difference_max) {
            difference = difference < dc_difference_min ? dc_difference_min : dc_difference_max;
            state.coder_status |= e_status_dc_clamped;
        }
        predictor = static_cast<std::int16_t>(predictor - difference);
        slot[0] = static_cast<std::int16_t>(difference);
        std::int16_t any_ac = 0;
        for (int i = 1; i < 64; ++i) any_ac |= slot[i];
        flags[b] = static_cast<std::uint8_t>((difference != 0 ? 2 : 0) | (any_ac != 0 ? 1 : 0));
    }
}

}  // namespace vantrel
