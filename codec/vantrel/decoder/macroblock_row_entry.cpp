/*
 * Runs one macroblock row: it builds a fresh row_context over the caller's kernel_context, loads
 * the bit reader, resets the prediction state, calls the row decoder held for the mode and writes
 * the end position back. Failures are ORed into k.status, so bits set earlier stay set.
 * select_block_kernels fills a row's function pointers from the layout and DC precision, which
 * must be set before it runs.
 */
#include "codec/vantrel/decoder/macroblock_row_entry.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "codec/vantrel/decoder/ac_decoder.h"
#include "codec/vantrel/decoder/alpha_runs.h"
#include "codec/vantrel/decoder/dc_decoders.h"
#include "codec/vantrel/decoder/inverse_dct.h"

namespace vantrel {

namespace {

std::array<row_decoder, 16>& mode_table()
{
    // A function-local static is built on first use, so a decoder installed during another file's
    // static initialisation finds the table ready.
    static std::array<row_decoder, 16> table = [] {
        std::array<row_decoder, 16> t{};
        t.fill(static_cast<row_decoder>(kernel_nop));
        return t;
    }();
    return table;
}

bool uses_u11_form(pixel_layout layout)
{
    // The range test relies on the enumerator order: a layout inserted between layout_bgra and
    // layout_rgb24 would take the u11 kernels too.
    return (layout >= layout_bgra && layout <= layout_rgb24) || layout == layout_p216;
}

}  // namespace

void kernel_nop(row_context&) {}
void kernel_nop(kernel_context&) {}

void install_row_decoder(unsigned mode, row_decoder decoder)
{
    mode_table()[mode & 15] = decoder ? decoder : static_cast<row_decoder>(kernel_nop);
}

row_decoder row_decoder_of(unsigned mode) { return mode_table()[mode & 15]; }

void reset_row_prediction(kernel_context& k)
{
    std::uint16_t reset = 1024;
    if (k.dc_precision & 3) {
        k.quant[0] = 128;
        reset = 128;
    }
    k.dc_predictors.fill(reset);
    k.alpha_row.fill(255);
}

void select_block_kernels(row_context& row)
{
    kernel_set& s = row.kernels;
    s.dc_y = decode_dc_y;
    s.dc_cb = decode_dc_cb;
    s.dc_cr = decode_dc_cr;
    s.dc_a = decode_dc_a;
    s.dc_ac_y = decode_dc_y_then_ac;
    s.dc_ac_cb = decode_dc_cb_then_ac;
    s.dc_ac_cr = decode_dc_cr_then_ac;
    s.dc_ac_a = decode_dc_a_then_ac;
    s.alpha_load_row = alpha_runs_load_row;
    s.alpha_fill = alpha_runs_fill_block;
    s.alpha_clear = alpha_runs_clear_block;
    s.alpha_integrate = alpha_runs_integrate_block;
    // The same two bits choose the reset value in reset_row_prediction, so predictors starting at
    // 128 go with the dc8 fills and 1024 with dc11.
    const bool whole_samples = (row.k.dc_precision & 3) != 0;
    // The AVX2 transforms give the same samples, so the processor alone
    // decides between them.
    const bool avx2 = has_avx2_transforms();
    if (uses_u11_form(row.k.layout)) {
        s.idct = avx2 ? dequant_idct_block_u11_avx2 : dequant_idct_block_u11;
        s.dc_fill = whole_samples ? dc_fill_block_u11_dc8 : dc_fill_block_u11_dc11;
    } else {
        s.idct = avx2 ? dequant_idct_block_u8_avx2 : dequant_idct_block_u8;
        s.dc_fill = whole_samples ? dc_fill_block_u8_dc8 : dc_fill_block_u8_dc11;
    }
}

void decode_macroblock_row(kernel_context& k)
{
    row_context row(k);
    row.bits.load(k.stream, k.stream_bytes, k.bit_position);
    reset_row_prediction(k);
    // Only a start beyond the end fails here: with 4 bytes, bit 33 does and bit 32 does not.
    if (row.bits.error) {
        k.status |= e_decode_stream_end;
        return;
    }
    if (k.mb_width_left > 0) mode_table()[k.mode & 15](row);
    // A row whose codes passed the end of its data failed, whatever the row
    // decoder noticed; the position is kept within the data.
    if (row.bits.past_end()) {
        k.status |= e_decode_stream_end;
        // The product needs 64 bits: 536870912 bytes already make 2^32 bits, which the clamp turns
        // into UINT32_MAX.
        k.bit_position = std::uint32_t(std::min<std::uint64_t>(std::uint64_t{k.stream_bytes} * 8, UINT32_MAX));
        return;
    }
    k.bit_position = static_cast<std::uint32_t>(row.bits.position());
}

}  // namespace vantrel
