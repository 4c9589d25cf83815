/*
 * Stores one macroblock's alpha samples in the output plane, and fills the decoder's alpha buffer
 * with flat values. One template serves the sources, sample widths and shapes; macros stamp out
 * its named functions, and alpha_writer picks one from a table by the same choices. The fills
 * write alpha_buffer from alpha_row or the alpha DC predictor, and the run and DCT writers read
 * that buffer, so a fill has to run before the writer that is to show it.
 */
#include "codec/vantrel/writers/alpha_writers.h"

#include "codec/vantrel/writers/writer_family.h"

namespace vantrel {

namespace {

using namespace writer_family;

// The source decides at compile time which reader store_alpha gets. The dct_words branch stores
// single bytes whatever Bytes says.
template <alpha_source A, int Bytes, bool Edge, bool Rows>
void write_alpha(kernel_context& k)
{
    // Only the edge and rows shapes read their limit from the context; the others take 16 without
    // looking at it.
    const int px = Edge ? clamp16(k.mb_width_left) : 16, lines = Rows ? clamp16(k.mb_rows) : 16;
    if constexpr (A == alpha_source::opaque) store_alpha<Bytes>(k, constant_alpha<Bytes>(0xFFFFu), px, lines);
    else if constexpr (A == alpha_source::runs) store_alpha<Bytes>(k, byte_rows_alpha<Bytes, false>{k.alpha_buffer.data()}, px, lines);
    else if constexpr (A == alpha_source::dct) store_alpha<Bytes>(k, dct_alpha<Bytes>{k.alpha_buffer.data()}, px, lines);
    else store_alpha<1>(k, dct_word_bytes_alpha{k.alpha_buffer.data()}, px, lines);
}

// Every sample position of the four DCT-coded alpha blocks set to v.
template <bool Wide, bool Dc11>
void fill_dct(kernel_context& k)
{
    const int p = predictor(k, 3);
    std::uint8_t* buffer = k.alpha_buffer.data();
    if constexpr (Wide) {
        const unsigned v = flat_u11<Dc11>(p);
        // Words leave no gaps: 256 of them cover the four blocks of 128 bytes.
        for (int i = 0; i < 256; ++i) put16(buffer + 2 * i, v);
    } else {
        const auto v = static_cast<std::uint8_t>(flat_u8<Dc11>(p));
        // Samples fill the first 16 bytes of each 32-byte group, and 16 groups of 16 make the 256
        // samples.
        for (int g = 0; g < 16; ++g) std::memset(buffer + 32 * g, v, 16);
    }
}

}  // namespace

#define VANTREL_ALPHA_WRITER_SET(source, bits, bytes)                                                                  \
    void write_alpha_mb_##source##_##bits(kernel_context& k) { write_alpha<alpha_source::source, bytes, false, false>(k); } \
    void write_alpha_mb_##source##_##bits##_edge(kernel_context& k) { write_alpha<alpha_source::source, bytes, true, false>(k); } \
    void write_alpha_mb_##source##_##bits##_rows(kernel_context& k) { write_alpha<alpha_source::source, bytes, false, true>(k); } \
    void write_alpha_mb_##source##_##bits##_edge_rows(kernel_context& k) { write_alpha<alpha_source::source, bytes, true, true>(k); }

VANTREL_ALPHA_WRITER_SET(opaque, 8, 1)
VANTREL_ALPHA_WRITER_SET(opaque, 16, 2)
VANTREL_ALPHA_WRITER_SET(runs, 8, 1)
VANTREL_ALPHA_WRITER_SET(runs, 16, 2)
VANTREL_ALPHA_WRITER_SET(dct, 8, 1)
VANTREL_ALPHA_WRITER_SET(dct, 16, 2)
VANTREL_ALPHA_WRITER_SET(dct_words, 8, 1)

namespace {

// The order must match the index edge + 2 rows: plain 0, edge 1, rows 2, both 3.
#define VANTREL_SHAPES(source, bits)                                                              \
    {write_alpha_mb_##source##_##bits, write_alpha_mb_##source##_##bits##_edge,                   \
     write_alpha_mb_##source##_##bits##_rows, write_alpha_mb_##source##_##bits##_edge_rows}

// [source][wide][shape: edge + 2 rows]
constexpr writer_kernel writers[4][2][4] = {{VANTREL_SHAPES(opaque, 8), VANTREL_SHAPES(opaque, 16)},
                                            {VANTREL_SHAPES(runs, 8), VANTREL_SHAPES(runs, 16)},
                                            {VANTREL_SHAPES(dct, 8), VANTREL_SHAPES(dct, 16)},
                                            {VANTREL_SHAPES(dct_words, 8), VANTREL_SHAPES(dct, 16)}};

}  // namespace

writer_kernel alpha_writer(alpha_source source, bool wide, bool edge, bool rows)
{
    // The enumerator's value is the first index, so alpha_source and the table rows must keep the
    // same order.
    return writers[static_cast<int>(source)][wide ? 1 : 0][(edge ? 1 : 0) + (rows ? 2 : 0)];
}

void fill_alpha_mb_runs(kernel_context& k)
{
    for (int r = 0; r < 16; ++r) std::memcpy(k.alpha_buffer.data() + 16 * r, k.alpha_row.data(), 16);
}

void fill_alpha_mb_dct_u8_dc11(kernel_context& k) { fill_dct<false, true>(k); }
void fill_alpha_mb_dct_u8_dc8(kernel_context& k) { fill_dct<false, false>(k); }
void fill_alpha_mb_dct_u11_dc11(kernel_context& k) { fill_dct<true, true>(k); }
void fill_alpha_mb_dct_u11_dc8(kernel_context& k) { fill_dct<true, false>(k); }

writer_kernel dct_alpha_fill(bool wide, bool dc11)
{
    return wide ? (dc11 ? fill_alpha_mb_dct_u11_dc11 : fill_alpha_mb_dct_u11_dc8)
                : (dc11 ? fill_alpha_mb_dct_u8_dc11 : fill_alpha_mb_dct_u8_dc8);
}

}  // namespace vantrel
