/*
 * Codes one row of macroblocks from a kernel context into its bit stream. Rows the kernel path
 * takes are handed over whole; the others are mapped to a loader format, chroma and alpha form,
 * then go column by column through load, prepare and write. The local macroblock state carries the
 * loaded blocks, DC predictors and running alpha row from one macroblock to the next, so columns
 * must be coded left to right. Only the bit position and the status go back to the caller.
 */
#include "codec/vantrel/slices/row_encoder.h"

#include "codec/vantrel/bitstream/bit_writer.h"
#include "codec/vantrel/bitstream/block_coder.h"
#include "codec/vantrel/encoder/alpha_run_coder.h"
#include "codec/vantrel/encoder/macroblock_coder.h"
#include "codec/vantrel/fast_encoder/row_encoders.h"
#include "codec/vantrel/loaders/block_layout.h"
#include "codec/vantrel/loaders/macroblock_loaders.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <optional>
#include <span>

namespace vantrel {

namespace {

// Selects the loader set of a row; the alpha form also decides how the mode's block list is split
// and which alpha syntax follows the colour blocks.
struct row_shape {
    loader_format format;
    coded_chroma chroma;
    alpha_form alpha;
};

// Only UYVY and P216 have a variant with alpha; the other layouts map to the same format with or
// without a plane. A layout outside the list gives no value.
std::optional<loader_format> format_of_layout(pixel_layout layout, bool alpha_plane)
{
    switch (layout) {
    case layout_uyvy: return alpha_plane ? loader_format::uyva : loader_format::uyvy;
    case layout_yuy2: return loader_format::yuy2;
    case layout_bgra: return loader_format::bgr32;
    case layout_rgba: return loader_format::rgb32;
    case layout_bgr24: return loader_format::bgr24;
    case layout_rgb24: return loader_format::rgb24;
    case layout_nv12: return loader_format::nv12;
    case layout_nv16: return loader_format::nv16;
    case layout_nv24: return loader_format::nv24;
    case layout_p216: return alpha_plane ? loader_format::p216a : loader_format::p216;
    }
    return std::nullopt;
}

// Modes 0 to 5 pair each chroma form without and with run-coded alpha; 7 and 9 are 4:2:2 and 4:4:4
// with alpha blocks. Other modes have no shape, which the caller turns into a failed status.
std::optional<row_shape> shape_of(const kernel_context& k)
{
    const auto format = format_of_layout(k.layout, k.alpha_plane != nullptr);
    if (!format) return std::nullopt;
    switch (k.mode) {
    case 0: return row_shape{*format, coded_chroma::c420, alpha_form::none};
    case 1: return row_shape{*format, coded_chroma::c420, alpha_form::rows};
    case 2: return row_shape{*format, coded_chroma::c422, alpha_form::none};
    case 3: return row_shape{*format, coded_chroma::c422, alpha_form::rows};
    case 4: return row_shape{*format, coded_chroma::c444, alpha_form::none};
    case 5: return row_shape{*format, coded_chroma::c444, alpha_form::rows};
    case 7: return row_shape{*format, coded_chroma::c422, alpha_form::blocks};
    case 9: return row_shape{*format, coded_chroma::c444, alpha_form::blocks};
    default: return std::nullopt;
    }
}

// Five zero bits stand for 31 uncoded macroblocks; no run code starts so.
constexpr unsigned skip_escape_bits = 5;
constexpr unsigned skip_escape_run = 31;

// Always ends with a table code, even for 0, so the table index stays below 31: a count of 70
// writes two escapes and the code for 8, a count of 31 one escape and the code for 0.
void put_skip_run(bit_writer& out, unsigned count, const vlc_tables& t)
{
    for (; count >= skip_escape_run; count -= skip_escape_run) out.put(0, skip_escape_bits);
    out.put(t.skip_run_codes[count], t.skip_run_lengths[count]);
}

// One prepared block (scan position 0 its DC difference) in the flagged or
// the plain form.
std::uint16_t put_block(bit_writer& out, std::int16_t* scan, std::uint8_t flags, e_block_kind kind, bool plain,
                        const vlc_tables& t)
{
    const bool chroma = uses_chroma_dc(kind);
    if (!plain) {
        if (flags == 0) {
            out.put(1, 2);  // 10: flat at the predictor
            return out.ok() ? 0 : e_status_overflow;
        }
        if (flags == 2) {
            out.put(3, 2);  // 11: the DC difference alone
            // The tables start at a difference of -2048, so -5 reads entry 2043.
            const auto index = static_cast<std::size_t>(scan[0] + 2048);
            if (chroma) out.put(t.dc_chroma_codes[index], t.dc_chroma_lengths[index]);
            else out.put(t.dc_luma_codes[index], t.dc_luma_lengths[index]);
            return out.ok() ? 0 : e_status_overflow;
        }
        out.put(0, 1);  // 0: the block in full
    }
    return write_block_codes(out, scan, chroma, t);
}

bool same_as_running_row(const std::uint8_t* alpha, const std::array<std::uint8_t, 16>& row)
{
    for (int line = 0; line < 16; ++line)
        if (std::memcmp(alpha + line * alpha_row_bytes, row.data(), 16) != 0) return false;
    return true;
}

}  // namespace

void encode_macroblock_row(kernel_context& k)
{
    // Packed 4:2:2, P216 and RGB input goes through the kernel path.
    if (fast_encoder_codes(k)) {
        encode_macroblock_row_kernels(k);
        return;
    }
    const auto shape = shape_of(k);
    // A layout or mode without a coder codes nothing and fails its frame.
    if (!shape || (has_chroma_plane(shape->format) && !k.plane1) || !k.plane0 || !k.stream) {
        k.status = 1;
        return;
    }
    // An empty area is no failure: status and bit position stay as they were.
    if (k.mb_width_left <= 0 || k.mb_rows <= 0) return;
    const std::int32_t rows = std::min<std::int32_t>(k.mb_rows, 16);
    const mb_loader_set& loaders =
        loaders_for(shape->format, shape->chroma, shape->alpha, k.bt709 ? rgb_matrix::bt709 : rgb_matrix::bt601);
    const vlc_tables& tables = codec_tables();

    // Writing resumes at the context's bit position and the new one is stored back at the end, so
    // successive calls append to one stream.
    bit_writer writer(std::span<std::uint8_t>(k.stream, std::min(k.stream_bytes, bit_writer::max_capacity)),
                      k.bit_position);
    alignas(16) macroblock_state state;
    std::copy(k.quant.begin(), k.quant.end(), state.quant_matrix);
    // Must follow the matrix copy, which would otherwise overwrite the DC entry belonging to the
    // chosen precision.
    set_dc_precision(state, k.dc_precision);
    state.writer = &writer;
    state.mode = k.mode;
    state.alpha_row.fill(opaque_alpha);
    const std::span<const macroblock_block> all = macroblock_blocks(k.mode);
    // In the block form the last four entries of the mode's list are the alpha blocks, and
    // everything before them is colour.
    const std::size_t colour_blocks = shape->alpha == alpha_form::blocks ? all.size() - 4 : all.size();
    std::int16_t* const blocks = &state.blocks[0][0];
    const bool skip_syntax = k.mb_skip_syntax != 0;
    std::uint8_t flags[16] = {};
    unsigned skip_run = 0;

    // Despite the name of the function, this is the step of plane 0 per macroblock column; the
    // next one steps plane 1.
    const std::int64_t p0_column = plane1_bytes_per_column(shape->format);
    const std::int64_t p1_column = chroma_bytes_per_column(shape->format);
    const std::int64_t a_column = alpha_bytes_per_column(shape->format);
    std::int32_t left = k.mb_width_left;
    // A width of 40 gives columns of 16, 16 and 8 pixels, the last leaving the remainder negative.
    // A full output ends the row early.
    for (std::int64_t column = 0; left > 0 && writer.ok(); ++column, left -= 16) {
        const std::int32_t columns = std::min(left, 16);
        // The right edge takes precedence over a short row: its loader is picked by width and is
        // told the line count as well.
        const mb_loader load = columns < 16 ? loaders.edge[columns] : rows < 16 ? loaders.rows : loaders.full;
        load(blocks, k.plane0 + column * p0_column, k.plane1 ? k.plane1 + column * p1_column : nullptr,
             k.alpha_plane && a_column ? k.alpha_plane + column * a_column : nullptr, k.stride0, k.alpha_stride, rows);
        if (!skip_syntax) {
            // Every block coded in full: a skip code of 0 and the kind bit 1.
            writer.put(1, 1);
            writer.put(1, 1);
            encode_macroblock_blocks(state, all.first(colour_blocks));
            if (shape->alpha == alpha_form::none) continue;
            writer.put(0, 1);  // the alpha data follows
            if (shape->alpha == alpha_form::blocks)
                encode_macroblock_blocks(state, all.subspan(colour_blocks));
            else if (!vlc_write_alpha_buffer(writer, alpha_rows(blocks), alpha_row_bytes, state.alpha_row.data()))
                break;
            continue;
        }

        // All blocks, alpha included, are prepared before any bit is written, because the choice
        // to skip and the choice of form depend on every flag.
        prepare_macroblock_blocks(state, all, flags);
        std::uint8_t coded = 0;
        int score = 0;
        for (std::size_t b = 0; b < all.size(); ++b) {
            coded |= flags[b];
            score += (all[b].kind == e_block_kind::cb || all[b].kind == e_block_kind::cr ? block_flag_weights_chroma
                                                                                          : block_flag_weights_luma)[flags[b]];
        }
        // A macroblock may go uncoded only when the decoder's rebuild of it
        // is what was loaded: every block at its predictor and, for run-coded
        // alpha, every line the running alpha row.
        bool flat_alpha = true;
        if (shape->alpha == alpha_form::blocks) {
            for (std::size_t b = colour_blocks; b < all.size(); ++b) flat_alpha = flat_alpha && flags[b] == 0;
        } else if (shape->alpha == alpha_form::rows) {
            flat_alpha = same_as_running_row(alpha_rows(blocks), state.alpha_row);
        }
        // Nothing is written yet: two such macroblocks before a coded one become a single run of
        // 2.
        if (coded == 0 && flat_alpha) {
            ++skip_run;
            continue;
        }
        // Written for a run of 0 too, since every coded macroblock is preceded by a run code.
        put_skip_run(writer, skip_run, tables);
        skip_run = 0;
        // The weights of all blocks are summed, so one form holds for the whole macroblock, its
        // alpha blocks included.
        const bool plain = score < 0;
        writer.put(plain ? 1 : 0, 1);
        for (std::size_t b = 0; b < colour_blocks; ++b)
            state.coder_status |= put_block(writer, state.blocks[all[b].slot], flags[b], all[b].kind, plain, tables);
        if (shape->alpha == alpha_form::none) continue;
        // A 1 ends the macroblock here, with the alpha rebuilt from the predictors or the running
        // row; a 0 announces alpha data.
        writer.put(flat_alpha ? 1 : 0, 1);
        if (flat_alpha) continue;
        if (shape->alpha == alpha_form::blocks) {
            for (std::size_t b = colour_blocks; b < all.size(); ++b)
                state.coder_status |=
                    put_block(writer, state.blocks[all[b].slot], flags[b], all[b].kind, plain, tables);
        } else if (!vlc_write_alpha_buffer(writer, alpha_rows(blocks), alpha_row_bytes, state.alpha_row.data())) {
            break;
        }
    }
    // Macroblocks skipped at the end of the row have no coded one after them to carry their run.
    if (skip_run > 0) put_skip_run(writer, skip_run, tables);
    k.bit_position = writer.bit_position;
    // Of the coder's status bits only overflow fails the row; on success the status is left
    // untouched, not cleared.
    if (!writer.ok() || (state.coder_status & e_status_overflow)) k.status = 1;
}

}  // namespace vantrel
