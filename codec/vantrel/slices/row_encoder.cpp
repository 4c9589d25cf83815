#include "codec/vantrel/slices/row_encoder.h"

#include "codec/vantrel/bitstream/bit_writer.h"
#include "codec/vantrel/bitstream/block_coder.h"
#include "codec/vantrel/encoder/alpha_run_coder.h"
#include "codec/vantrel/encoder/macroblock_coder.h"
#include "codec/vantrel/loaders/block_layout.h"
#include "codec/vantrel/loaders/macroblock_loaders.h"

#include <algorithm>
#include <optional>
#include <span>

namespace vantrel {

namespace {

struct row_shape {
    loader_format format;
    coded_chroma chroma;
    alpha_form alpha;
};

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

}  // namespace

void encode_macroblock_row(kernel_context& k)
{
    const auto shape = shape_of(k);
    if (!shape || k.mb_width_left <= 0 || k.mb_rows <= 0 || !k.plane0 || !k.stream) return;
    if (has_chroma_plane(shape->format) && !k.plane1) return;
    const std::int32_t rows = std::min<std::int32_t>(k.mb_rows, 16);
    const mb_loader_set& loaders =
        loaders_for(shape->format, shape->chroma, shape->alpha, k.bt709 ? rgb_matrix::bt709 : rgb_matrix::bt601);

    bit_writer writer(std::span<std::uint8_t>(k.stream, std::min(k.stream_bytes, bit_writer::max_capacity)),
                      k.bit_position);
    alignas(16) macroblock_state state;
    std::copy(k.quant.begin(), k.quant.end(), state.quant_matrix);
    set_dc_precision(state, k.dc_precision);
    state.writer = &writer;
    state.mode = k.mode;
    state.alpha_row.fill(opaque_alpha);
    const std::span<const macroblock_block> all = macroblock_blocks(k.mode);
    const std::size_t colour_blocks = shape->alpha == alpha_form::blocks ? all.size() - 4 : all.size();
    std::int16_t* const blocks = &state.blocks[0][0];

    const std::int64_t p0_column = plane1_bytes_per_column(shape->format);
    const std::int64_t p1_column = chroma_bytes_per_column(shape->format);
    const std::int64_t a_column = alpha_bytes_per_column(shape->format);
    std::int32_t left = k.mb_width_left;
    for (std::int64_t column = 0; left > 0 && writer.ok(); ++column, left -= 16) {
        const std::int32_t columns = std::min(left, 16);
        const mb_loader load = columns < 16 ? loaders.edge[columns] : rows < 16 ? loaders.rows : loaders.full;
        load(blocks, k.plane0 + column * p0_column, k.plane1 ? k.plane1 + column * p1_column : nullptr,
             k.alpha_plane && a_column ? k.alpha_plane + column * a_column : nullptr, k.stride0, k.alpha_stride, rows);
        // No skipped run before it; every block coded in full.
        writer.put(1, 1);
        writer.put(1, 1);
        encode_macroblock_blocks(state, all.first(colour_blocks));
        if (shape->alpha == alpha_form::none) continue;
        writer.put(0, 1);  // the alpha data follows
        if (shape->alpha == alpha_form::blocks)
            encode_macroblock_blocks(state, all.subspan(colour_blocks));
        else if (!vlc_write_alpha_buffer(writer, alpha_rows(blocks), alpha_row_bytes, state.alpha_row.data()))
            break;
    }
    k.bit_position = writer.bit_position;
    if (!writer.ok() || (state.coder_status & e_status_overflow)) k.status = 1;
}

}  // namespace vantrel
