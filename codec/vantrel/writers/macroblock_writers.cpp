/*
 * Stores the decoded blocks of one macroblock into a YCbCr picture through a single template,
 * which macros stamp out as named functions per chroma mode, layout and shape. macroblock_writer
 * turns its arguments into indices of a constant table of those functions, or hands out an AVX2
 * form where one fits. The chosen writer needs nothing but the kernel context: it wraps the blocks
 * in a block_source and leaves the storing to store_colour.
 */
#include "codec/vantrel/writers/macroblock_writers.h"

#include "codec/vantrel/writers/writer_family.h"
#include "platform/cpu/cpu_features.h"

namespace vantrel {

namespace {

using namespace writer_family;

template <writer_chroma C, pixel_layout L, bool Edge, bool Rows>
void write_mb(kernel_context& k)
{
    const block_source<C> source{k};
    // The full form passes the constant 16 for both limits, so stale mb_width_left or mb_rows
    // values cannot shorten it.
    store_colour<L>(k, source, Edge ? clamp16(k.mb_width_left) : 16, Rows ? clamp16(k.mb_rows) : 16);
}

}  // namespace

#define VANTREL_MB_WRITER_SET(set, chroma, layout)                                                                  \
    void write_mb_##set##_##layout(kernel_context& k) { write_mb<chroma, layout_##layout, false, false>(k); }      \
    void write_mb_##set##_##layout##_edge(kernel_context& k) { write_mb<chroma, layout_##layout, true, false>(k); } \
    void write_mb_##set##_##layout##_rows(kernel_context& k) { write_mb<chroma, layout_##layout, false, true>(k); } \
    void write_mb_##set##_##layout##_edge_rows(kernel_context& k) { write_mb<chroma, layout_##layout, true, true>(k); }
#define VANTREL_MB_WRITER_LAYOUTS(set, chroma)                                                          \
    VANTREL_MB_WRITER_SET(set, chroma, uyvy) VANTREL_MB_WRITER_SET(set, chroma, yuy2)                   \
    VANTREL_MB_WRITER_SET(set, chroma, nv12) VANTREL_MB_WRITER_SET(set, chroma, nv16)                   \
    VANTREL_MB_WRITER_SET(set, chroma, nv24) VANTREL_MB_WRITER_SET(set, chroma, p216)

VANTREL_MB_WRITER_LAYOUTS(420, writer_chroma::c420)
VANTREL_MB_WRITER_LAYOUTS(422, writer_chroma::c422)
VANTREL_MB_WRITER_LAYOUTS(444, writer_chroma::c444)
VANTREL_MB_WRITER_SET(422b, writer_chroma::c422, nv12)
VANTREL_MB_WRITER_SET(422b, writer_chroma::c422, nv16)
VANTREL_MB_WRITER_SET(422b, writer_chroma::c422, nv24)
VANTREL_MB_WRITER_SET(444b, writer_chroma::c444, nv12)
VANTREL_MB_WRITER_SET(444b, writer_chroma::c444, nv16)
VANTREL_MB_WRITER_SET(444b, writer_chroma::c444, nv24)

namespace {

// The order is the table's last index, edge + 2 rows: 0 full, 1 edge, 2 rows, 3 edge_rows.
#define VANTREL_SHAPES(set, layout) \
    {write_mb_##set##_##layout, write_mb_##set##_##layout##_edge, write_mb_##set##_##layout##_rows, \
     write_mb_##set##_##layout##_edge_rows}
// The order of the layouts must agree with the numbers layout_index returns.
#define VANTREL_LAYOUTS(set)                                                                           \
    {VANTREL_SHAPES(set, uyvy), VANTREL_SHAPES(set, yuy2), VANTREL_SHAPES(set, nv12),                 \
     VANTREL_SHAPES(set, nv16), VANTREL_SHAPES(set, nv24), VANTREL_SHAPES(set, p216)}

// [chroma][layout][shape: edge + 2 rows]
constexpr writer_kernel writers[3][6][4] = {VANTREL_LAYOUTS(420), VANTREL_LAYOUTS(422), VANTREL_LAYOUTS(444)};

}  // namespace

bool has_avx2_writers()
{
    // The processor is asked once, at the first call; later calls reuse the answer.
    static const bool avx2 = platform::host_cpu_features().avx2;
    return avx2;
}

writer_kernel macroblock_writer(writer_chroma chroma, pixel_layout layout, bool edge, bool rows)
{
    const int l = layout_index(layout);
    if (l < 0) return nullptr;
    // The AVX2 forms store whole 32-byte lines and 16 lines, so an edge or rows request must fall
    // through to the table.
    if (chroma == writer_chroma::c422 && !edge && !rows && has_avx2_writers()) {
        if (layout == layout_uyvy) return write_mb_422_uyvy_avx2;
        if (layout == layout_yuy2) return write_mb_422_yuy2_avx2;
    }
    return writers[static_cast<int>(chroma)][l][(edge ? 1 : 0) + (rows ? 2 : 0)];
}

}  // namespace vantrel
