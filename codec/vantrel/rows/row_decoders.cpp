/*
 * Decodes one macroblock row by choosing functions first and looping second. The choice depends on
 * the mode's row_family, the output layout, the alpha plane, the strip height and the DC
 * precision, and lands in row.kernels; the RGB layouts take a path of their own that also loads
 * the colour matrix into the kernel context. The loops of row_loops.h then call through those
 * slots, so the slots must be filled before a loop runs. decode_row does both steps, while the
 * single-stage entries leave the order to their caller.
 */
#include "codec/vantrel/rows/row_decoders.h"

#include <array>

#include "codec/vantrel/decoder/ac_decoder.h"
#include "codec/vantrel/decoder/alpha_runs.h"
#include "codec/vantrel/decoder/macroblock_row_entry.h"
#include "codec/vantrel/rows/row_loops.h"
#include "codec/vantrel/writers/alpha_writers.h"
#include "codec/vantrel/writers/flat_writers.h"
#include "codec/vantrel/writers/macroblock_writers.h"
#include "codec/vantrel/writers/rgb_writers.h"

namespace vantrel {

namespace {

// The block decoders the loops call directly.
struct kernel_codes {
    static void ac(row_context& row, std::int16_t* block) { decode_ac_coefficients(row, block); }
    static void alpha_half(row_context& row, std::uint8_t* half) { decode_alpha_block_runs(row, half); }
};

// The flat writers count in unsigned, the kernel set's slot in int; the loop
// passes 1 to 31 only.
template <flat_kernel W>
void flat_run(kernel_context& k, int count)
{
    W(k, static_cast<unsigned>(count));
}

// [rows][dc11] of one layout and alpha form.
using flat_forms = std::array<std::array<flat_mb_kernel, 2>, 2>;
#define VANTREL_FLAT_FORMS(stem) \
    flat_forms{{{flat_run<stem##_dc8>, flat_run<stem##_dc11>}, {flat_run<stem##_rows_dc8>, flat_run<stem##_rows_dc11>}}}
// The four entries must stand in the numeric order of flat_alpha_mode, because select_row_kernels
// uses the enumerator itself as the index.
#define VANTREL_FLAT_LAYOUT(layout)                                                                               \
    std::array<flat_forms, 4>{VANTREL_FLAT_FORMS(write_flat_mb_##layout),                                         \
                              VANTREL_FLAT_FORMS(write_flat_mb_##layout##_opaque_alpha),                          \
                              VANTREL_FLAT_FORMS(write_flat_mb_##layout##_alpha_runs),                            \
                              VANTREL_FLAT_FORMS(write_flat_mb_##layout##_alpha_dct)}

// By writer layout, then flat_alpha_mode, strip shape and DC precision.
const std::array<std::array<flat_forms, 4>, 6> flat_runs = {
    VANTREL_FLAT_LAYOUT(uyvy), VANTREL_FLAT_LAYOUT(yuy2), VANTREL_FLAT_LAYOUT(nv12),
    VANTREL_FLAT_LAYOUT(nv16), VANTREL_FLAT_LAYOUT(nv24), VANTREL_FLAT_LAYOUT(p216)};
#undef VANTREL_FLAT_LAYOUT
#undef VANTREL_FLAT_FORMS

// The number is the layout's position in flat_runs, so the two lists must change together; -1
// marks a layout without an entry and must be caught before indexing.
int writer_layout_index(pixel_layout layout)
{
    switch (layout) {
    case layout_uyvy: return 0;
    case layout_yuy2: return 1;
    case layout_nv12: return 2;
    case layout_nv16: return 3;
    case layout_nv24: return 4;
    case layout_p216: return 5;
    default: return -1;
    }
}

// Four luma blocks plus two, four or eight chroma blocks give 6, 8 or 12; a count other than 6 or
// 8 is taken as 4:4:4.
writer_chroma chroma_of(const row_family& f)
{
    return f.colour_count == 6 ? writer_chroma::c420 : f.colour_count == 8 ? writer_chroma::c422 : writer_chroma::c444;
}

// The RGB layouts: 11-bit blocks, the matrix of the call, the writers of the
// mode's alpha, and the writers a flat macroblock goes through.
bool select_rgb_kernels(row_context& row, const row_family& family)
{
    kernel_set& s = row.kernels;
    kernel_context& k = row.k;
    if (k.bt709) set_ycbcr_to_rgb_bt709(k);
    else set_ycbcr_to_rgb_bt601(k);
    // The last strip of a picture can be short: at a height of 40 the third strip has 40 - 32 = 8
    // rows.
    const bool rows = k.mb_rows < 16;
    const bool dc11 = (k.dc_precision & 3) == 0;
    const rgb_alpha alpha = family.alpha == e_row_alpha::none   ? rgb_alpha::opaque
                            : family.alpha == e_row_alpha::runs ? rgb_alpha::runs
                                                                : rgb_alpha::dct;
    const writer_chroma chroma = chroma_of(family);
    s.write_mb = rgb_writer(chroma, alpha, k.layout, false, rows);
    s.write_mb_edge = rgb_writer(chroma, alpha, k.layout, true, rows);
    // A 32-bit pixel carries the alpha itself; a 24-bit picture's alpha goes
    // to the plane beside it when there is one.
    const writer_kernel nop = kernel_nop;
    // write_coded calls the alpha slots for every macroblock, so they hold a no-op rather than
    // null when there is nothing to store.
    s.write_alpha = s.write_alpha_edge = nop;
    if ((k.layout == layout_bgr24 || k.layout == layout_rgb24) && k.alpha_plane) {
        const alpha_source source = family.alpha == e_row_alpha::none   ? alpha_source::opaque
                                    : family.alpha == e_row_alpha::runs ? alpha_source::runs
                                                                        : alpha_source::dct_words;
        s.write_alpha = alpha_writer(source, false, false, rows);
        s.write_alpha_edge = alpha_writer(source, false, true, rows);
    }
    switch (family.alpha) {
    case e_row_alpha::none: s.flat_alpha = nullptr; break;
    case e_row_alpha::runs: s.flat_alpha = fill_alpha_mb_runs; break;
    case e_row_alpha::blocks: s.flat_alpha = dct_alpha_fill(true, dc11); break;
    }
    s.flat_mb = family.alpha == e_row_alpha::blocks ? write_flat_mb_rgb_alpha_dct : write_flat_mb_rgb;
    // A flat writer receives the kernel context but not the row, so the writers it needs are
    // copied there, after the slots above are set. The fill is passed on for run-coded alpha only,
    // as DCT alpha has its own flat writer.
    k.rgb_flat_writers = {s.write_mb, s.write_mb_edge, s.write_alpha, s.write_alpha_edge,
                          family.alpha == e_row_alpha::runs ? s.flat_alpha : nullptr};
    return s.write_mb && s.write_mb_edge;
}

// The family is a template argument, so the loop settles its alpha form at compile time; the
// kernels are chosen again at each call because strip height and output can differ between rows.
template <const row_family& F>
void decode_row(row_context& row)
{
    if (!select_row_kernels(row, F)) {
        row.fail(e_decode_bad_row);
        return;
    }
    row_loops::macroblock_row<F, kernel_codes>(row);
}

}  // namespace

bool select_row_kernels(row_context& row, const row_family& family)
{
    select_block_kernels(row);
    if (is_rgb_layout(row.k.layout)) return select_rgb_kernels(row, family);
    kernel_set& s = row.kernels;
    const kernel_context& k = row.k;
    const int index = writer_layout_index(k.layout);
    if (index < 0) return false;
    const bool rows = k.mb_rows < 16;
    // Only the low two bits count: precision 0 gives true and the dc11 flat writers, 3 gives false
    // and the dc8 ones.
    const bool dc11 = (k.dc_precision & 3) == 0;
    const bool plane = k.alpha_plane != nullptr;
    // P216 carries 11-bit blocks and a plane of 16-bit words.
    const bool wide = k.layout == layout_p216;
    const writer_chroma chroma = chroma_of(family);
    s.write_mb = macroblock_writer(chroma, k.layout, false, rows);
    s.write_mb_edge = macroblock_writer(chroma, k.layout, true, rows);
    if (!s.write_mb || !s.write_mb_edge) return false;

    const alpha_source source = family.alpha == e_row_alpha::none   ? alpha_source::opaque
                                : family.alpha == e_row_alpha::runs ? alpha_source::runs
                                                                    : alpha_source::dct;
    const writer_kernel nop = kernel_nop;
    s.write_alpha = plane ? alpha_writer(source, wide, false, rows) : nop;
    s.write_alpha_edge = plane ? alpha_writer(source, wide, true, rows) : nop;

    const flat_alpha_mode flat_alpha = !plane                                ? flat_alpha_mode::none
                                       : family.alpha == e_row_alpha::none ? flat_alpha_mode::opaque_alpha
                                       : family.alpha == e_row_alpha::runs ? flat_alpha_mode::alpha_runs
                                                                           : flat_alpha_mode::alpha_dct;
    // The two bools index as 0 or 1: NV12 without an alpha plane, 8 rows high, at dc_precision 3
    // takes [rows = 1][dc11 = 0], which is write_flat_mb_nv12_rows_dc8.
    s.flat_mb = flat_runs[index][static_cast<int>(flat_alpha)][rows][dc11];

    // The flat alpha of a coded macroblock is decoded whether or not the
    // output keeps it: the next macroblock's runs are predicted from it.
    switch (family.alpha) {
    // Null is never called here: coded_macroblock compiles out the flat-alpha call when the family
    // has no alpha.
    case e_row_alpha::none: s.flat_alpha = nullptr; break;
    case e_row_alpha::runs: s.flat_alpha = fill_alpha_mb_runs; break;
    case e_row_alpha::blocks: s.flat_alpha = dct_alpha_fill(wide, dc11); break;
    }
    return s.write_alpha && s.write_alpha_edge && (family.alpha == e_row_alpha::none || s.flat_alpha);
}

void decode_row_kvq0(row_context& row) { decode_row<family_420>(row); }
void decode_row_kvq1(row_context& row) { decode_row<family_420_runs>(row); }
void decode_row_kvq2(row_context& row) { decode_row<family_422>(row); }
void decode_row_kvq3(row_context& row) { decode_row<family_422_runs>(row); }
void decode_row_kvq4(row_context& row) { decode_row<family_444>(row); }
void decode_row_kvq5(row_context& row) { decode_row<family_444_runs>(row); }
void decode_row_kvq7(row_context& row) { decode_row<family_422_blocks>(row); }
void decode_row_kvq9(row_context& row) { decode_row<family_444_blocks>(row); }

// Only the low four bits of the mode are read, and a value other than 1 falls back to 4:2:0
// without alpha: 17 & 15 = 1 takes the runs family, 2 does not.
bool select_row_kernels_420(row_context& row, unsigned mode)
{
    return select_row_kernels(row, (mode & 15) == 1 ? family_420_runs : family_420);
}

bool select_kernels_kvq5(row_context& row) { return select_row_kernels(row, family_444_runs); }

// These three run a loop without selecting kernels or looking at mb_skip_syntax, so the caller
// must have filled row.kernels for the same family and know which syntax the data is in.
void decode_row_kvq4_no_skip(row_context& row) { row_loops::plain_syntax_row<family_444, kernel_codes>(row); }
void decode_row_kvq7_skip(row_context& row) { row_loops::skip_syntax_row<family_422_blocks, kernel_codes>(row); }
void decode_row_kvq7_plain(row_context& row) { row_loops::plain_syntax_row<family_422_blocks, kernel_codes>(row); }

// The kernels must come from select_kernels_kvq5 beforehand. In the skip syntax reading starts at
// the flag bit, so the caller must already have consumed the skip code before it and written its
// run. A failed decode returns before a writer is called.
bool decode_coded_mb_kvq5(row_context& row, bool right_edge)
{
    const bool decoded = row.k.mb_skip_syntax != 0
                             ? row_loops::coded_macroblock<family_444_runs, kernel_codes, true>(row)
                             : row_loops::coded_macroblock<family_444_runs, kernel_codes, false>(row);
    if (!decoded) return false;
    if (right_edge) {
        row.kernels.write_mb_edge(row.k);
        row.kernels.write_alpha_edge(row.k);
    } else {
        row.kernels.write_mb(row.k);
        row.kernels.write_alpha(row.k);
    }
    return true;
}

// Digits 6 and 8 get no decoder here, matching row_family_of, which returns null for them.
void install_row_decoders()
{
    install_row_decoder(0, decode_row_kvq0);
    install_row_decoder(1, decode_row_kvq1);
    install_row_decoder(2, decode_row_kvq2);
    install_row_decoder(3, decode_row_kvq3);
    install_row_decoder(4, decode_row_kvq4);
    install_row_decoder(5, decode_row_kvq5);
    install_row_decoder(7, decode_row_kvq7);
    install_row_decoder(9, decode_row_kvq9);
}

}  // namespace vantrel
