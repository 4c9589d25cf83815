/*
 * Writes runs of macroblocks whose blocks are flat, taking each component's value from its DC
 * predictor instead of from decoded coefficients. The YUV layouts store colour and alpha straight
 * into the output, with layout, alpha mode, row limit and DC precision fixed at compile time and
 * chosen through flat_writer's table. The RGB path instead fills the coefficient-sized blocks with
 * the flat value and lets the kernels in rgb_flat_writers convert and store them. Both paths use
 * mb_width_left as their position in the row, lowering it by 16 per macroblock and stopping at the
 * right edge.
 */
#include "codec/vantrel/writers/flat_writers.h"

#include "codec/vantrel/writers/writer_family.h"

namespace vantrel {

namespace {

using namespace writer_family;

// Stores one macroblock, colour first and then alpha; with mode none no alpha store is made.
// Run-coded alpha is read from alpha_row directly, so alpha_buffer need not be filled beforehand.
// For p216 the values are 11-bit, and flat DCT alpha is shifted up by 5 to fill a word: 2047 gives
// 65504.
template <pixel_layout L, flat_alpha_mode A, bool Dc11>
void write_flat_one(kernel_context& k, int px, int lines)
{
    constexpr bool wide = L == layout_p216;
    constexpr int alpha_bytes = wide ? 2 : 1;
    auto colour = [&](int i) { return wide ? flat_u11<Dc11>(predictor(k, i)) : flat_u8<Dc11>(predictor(k, i)); };
    store_colour<L>(k, flat_source{colour(0), colour(1), colour(2)}, px, lines);
    if constexpr (A == flat_alpha_mode::opaque_alpha)
        store_alpha<alpha_bytes>(k, constant_alpha<alpha_bytes>(0xFFFFu), px, lines);
    else if constexpr (A == flat_alpha_mode::alpha_runs)
        store_alpha<alpha_bytes>(k, byte_rows_alpha<alpha_bytes, true>{k.alpha_row.data()}, px, lines);
    else if constexpr (A == flat_alpha_mode::alpha_dct)
        store_alpha<alpha_bytes>(k, constant_alpha<alpha_bytes>(wide ? colour(3) << 5 : colour(3)), px, lines);
}

template <pixel_layout L, flat_alpha_mode A, bool Rows, bool Dc11>
void write_flat(kernel_context& k, int count)
{
    const int lines = Rows ? clamp16(k.mb_rows) : 16;
    // A run never passes the row's end: a macroblock due where no pixel is
    // left ends the call with nothing changed, and the right-edge
    // macroblock ends it too.
    for (; count > 0; --count) {
        // With 40 pixels left and a count of 3, the widths written are 16, 16 and 8, and
        // mb_width_left goes 24, 8, -8. With 32 left, the third pass finds 0 and returns.
        const int w = k.mb_width_left;
        if (w <= 0) return;
        write_flat_one<L, A, Dc11>(k, w < 16 ? w : 16, lines);
        // This goes below zero after an edge macroblock, which makes a further call in the same
        // row return at once.
        k.mb_width_left = static_cast<std::int16_t>(w - 16);
        if (w < 16) return;
    }
}

// The 11-bit DC fill of a predictor: in eighths the value itself, in whole
// samples eight times it (16-bit wrap) limited to 0..2047.
std::int16_t rgb_fill_value(const kernel_context& k, int i)
{
    // The low two bits of dc_precision being 0 selects the value as it stands, with no limit
    // applied here. Otherwise 100 becomes 800, and 300 becomes 2400, which is cut to 2047.
    const int p = predictor(k, i);
    if ((k.dc_precision & 3) == 0) return static_cast<std::int16_t>(p);
    return static_cast<std::int16_t>(flat_u11<false>(p));
}

template <bool AlphaDct>
void write_flat_rgb(kernel_context& k, int count)
{
    // Colour blocks by component: luma 0-3, Cb 4, 5, 8, 9, Cr 6, 7, 10, 11.
    constexpr int component_of[12] = {0, 0, 0, 0, 1, 1, 2, 2, 1, 1, 2, 2};
    // Slots 0 and 2 are called for a full-width macroblock, 1 and 3 in their place at the right
    // edge. Slot 4 is optional and runs before them, but only when alpha is not DCT-coded.
    const auto& w = k.rgb_flat_writers;
    for (; count > 0; --count) {
        const int left = k.mb_width_left;
        if (left <= 0) return;
        const std::int16_t fill[3] = {rgb_fill_value(k, 0), rgb_fill_value(k, 1), rgb_fill_value(k, 2)};
        for (int b = 0; b < 12; ++b) k.blocks[b].fill(fill[component_of[b]]);
        if constexpr (AlphaDct) {
            const std::int16_t a = rgb_fill_value(k, 3);
            // Copies the fill into all 256 words of the alpha buffer, before the kernels below
            // run.
            for (int i = 0; i < 256; ++i) std::memcpy(k.alpha_buffer.data() + 2 * i, &a, 2);
        } else if (w[4]) {
            w[4](k);
        }
        const bool edge = left < 16;
        w[edge ? 1 : 0](k);
        w[edge ? 3 : 2](k);
        // Lowered only after the kernels have run, because edge writers such as those in
        // alpha_writers.cpp take their pixel count from mb_width_left.
        k.mb_width_left = static_cast<std::int16_t>(left - 16);
        if (edge) return;
    }
}

}  // namespace

void write_flat_mb_rgb(kernel_context& k, int count) { write_flat_rgb<false>(k, count); }
void write_flat_mb_rgb_alpha_dct(kernel_context& k, int count) { write_flat_rgb<true>(k, count); }

#define VANTREL_FLAT_PRECISIONS(stem, layout, alpha, rows)                                                       \
    void stem##_dc11(kernel_context& k, int n) { write_flat<layout_##layout, flat_alpha_mode::alpha, rows, true>(k, n); } \
    void stem##_dc8(kernel_context& k, int n) { write_flat<layout_##layout, flat_alpha_mode::alpha, rows, false>(k, n); }
// Gives 16 functions for a layout: four alpha modes, each with and without the row limit, each in
// two DC precisions.
#define VANTREL_FLAT_SET(layout)                                                                         \
    VANTREL_FLAT_PRECISIONS(write_flat_mb_##layout, layout, none, false)                                 \
    VANTREL_FLAT_PRECISIONS(write_flat_mb_##layout##_rows, layout, none, true)                           \
    VANTREL_FLAT_PRECISIONS(write_flat_mb_##layout##_opaque_alpha, layout, opaque_alpha, false)          \
    VANTREL_FLAT_PRECISIONS(write_flat_mb_##layout##_opaque_alpha_rows, layout, opaque_alpha, true)      \
    VANTREL_FLAT_PRECISIONS(write_flat_mb_##layout##_alpha_runs, layout, alpha_runs, false)              \
    VANTREL_FLAT_PRECISIONS(write_flat_mb_##layout##_alpha_runs_rows, layout, alpha_runs, true)          \
    VANTREL_FLAT_PRECISIONS(write_flat_mb_##layout##_alpha_dct, layout, alpha_dct, false)                \
    VANTREL_FLAT_PRECISIONS(write_flat_mb_##layout##_alpha_dct_rows, layout, alpha_dct, true)

VANTREL_FLAT_SET(uyvy)
VANTREL_FLAT_SET(yuy2)
VANTREL_FLAT_SET(nv12)
VANTREL_FLAT_SET(nv16)
VANTREL_FLAT_SET(nv24)
VANTREL_FLAT_SET(p216)

namespace {

// The order must match the index dc11 + 2 rows, so the dc11 form with a row limit is entry 3.
#define VANTREL_FLAT_FORMS(stem) {stem##_dc8, stem##_dc11, stem##_rows_dc8, stem##_rows_dc11}
#define VANTREL_FLAT_MODES(layout)                                                                              \
    {VANTREL_FLAT_FORMS(write_flat_mb_##layout), VANTREL_FLAT_FORMS(write_flat_mb_##layout##_opaque_alpha),    \
     VANTREL_FLAT_FORMS(write_flat_mb_##layout##_alpha_runs), VANTREL_FLAT_FORMS(write_flat_mb_##layout##_alpha_dct)}

// [layout][alpha mode][shape: dc11 + 2 rows]
constexpr flat_mb_kernel writers[6][4][4] = {VANTREL_FLAT_MODES(uyvy), VANTREL_FLAT_MODES(yuy2),
                                             VANTREL_FLAT_MODES(nv12), VANTREL_FLAT_MODES(nv16),
                                             VANTREL_FLAT_MODES(nv24), VANTREL_FLAT_MODES(p216)};

}  // namespace

flat_mb_kernel flat_writer(pixel_layout layout, flat_alpha_mode alpha, bool rows, bool dc11)
{
    // A layout without flat writers here has a negative index and yields a null pointer, which the
    // caller has to check for. Otherwise the index must agree with the order of the table's rows.
    const int l = layout_index(layout);
    if (l < 0) return nullptr;
    return writers[l][static_cast<int>(alpha)][(rows ? 2 : 0) + (dc11 ? 1 : 0)];
}

}  // namespace vantrel
