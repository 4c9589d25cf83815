/*
 * Tests the row decoders at two levels: which kernels a mode family, layout, strip height and DC
 * precision select, and what whole rows leave in a picture. The row tests take their bits from
 * encode_flat_row or skip_writer, wrap them with row_block_for, attach a picture with
 * fill_context, decode, and then compare pixels, guard bytes, status and bit position. The
 * kernel_context borrows raw pointers, so the data vector and the picture have to outlive it. Flat
 * colours make the expected pixels exact without a second decoder to compare against.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <tuple>
#include <vector>

#include "codec/vantrel/decoder/inverse_dct.h"
#include "codec/vantrel/decoder/macroblock_row_entry.h"
#include "codec/vantrel/rows/row_decoders.h"
#include "codec/vantrel/rows/tests/encoder_rows.h"
#include "codec/vantrel/rows/tests/skip_writer.h"
#include "codec/vantrel/writers/alpha_writers.h"
#include "codec/vantrel/writers/flat_writers.h"
#include "codec/vantrel/writers/macroblock_writers.h"
#include "codec/vantrel/writers/rgb_writers.h"

namespace vantrel {
namespace {

using testing::skip_writer;

TEST(RowKernelSelection, WorkedSelections)
{
    // family to dc_precision are the inputs; the kernel pointers after them are what
    // select_row_kernels has to put into row.kernels.
    struct selection {
        const char* name;
        const row_family& family;
        pixel_layout layout;
        bool plane;
        std::int16_t rows;
        std::uint8_t dc_precision;
        writer_kernel write_mb, write_mb_edge, write_alpha, write_alpha_edge, flat_alpha;
        block_kernel idct, dc_fill;
    };
    // Without an alpha plane the alpha writers are expected to be no-ops, not null, whereas
    // flat_alpha is null for a family that codes no alpha. flat_alpha follows the family and not
    // the plane: the NV16 case has no plane and still expects fill_alpha_mb_runs.
    const writer_kernel nop = kernel_nop;
    // The strips of 8 lines and 1 line take the _rows writers, the 16-line ones the forms without
    // that suffix. P216 goes with the u11 block kernels and the 8-bit layouts with u8; DC
    // precision 0 takes a dc11 fill, 1 and 3 take dc8.
    const selection cases[] = {
        {"KVQ1 UYVA, 8-line strip, whole-sample DC", family_420_runs, layout_uyvy, true, 8, 3, write_mb_420_uyvy_rows,
         write_mb_420_uyvy_edge_rows, write_alpha_mb_runs_8_rows, write_alpha_mb_runs_8_edge_rows, fill_alpha_mb_runs,
         dequant_idct_block_u8, dc_fill_block_u8_dc8},
        {"KVQ0 P216 with an alpha plane", family_420, layout_p216, true, 16, 0, write_mb_420_p216,
         write_mb_420_p216_edge, write_alpha_mb_opaque_16, write_alpha_mb_opaque_16_edge, nullptr,
         dequant_idct_block_u11, dc_fill_block_u11_dc11},
        {"KVQ3 NV16 without an alpha plane", family_422_runs, layout_nv16, false, 16, 0, write_mb_422_nv16,
         write_mb_422_nv16_edge, nop, nop, fill_alpha_mb_runs, dequant_idct_block_u8, dc_fill_block_u8_dc11},
        {"KVQ7 NV12 with an alpha plane", family_422_blocks, layout_nv12, true, 16, 0, write_mb_422_nv12,
         write_mb_422_nv12_edge, write_alpha_mb_dct_8, write_alpha_mb_dct_8_edge, fill_alpha_mb_dct_u8_dc11,
         dequant_idct_block_u8, dc_fill_block_u8_dc11},
        {"KVQ9 P216A, 1-line strip, whole-sample DC", family_444_blocks, layout_p216, true, 1, 1,
         write_mb_444_p216_rows, write_mb_444_p216_edge_rows, write_alpha_mb_dct_16_rows,
         write_alpha_mb_dct_16_edge_rows, fill_alpha_mb_dct_u11_dc8, dequant_idct_block_u11, dc_fill_block_u11_dc8},
    };
    // No row is decoded in this test, so a single byte is enough to give the plane an address that
    // is not null.
    std::uint8_t alpha = 0;
    for (const selection& c : cases) {
        kernel_context k{};
        k.layout = c.layout;
        k.alpha_plane = c.plane ? &alpha : nullptr;
        k.mb_rows = c.rows;
        k.dc_precision = c.dc_precision;
        row_context row(k);
        // A failed selection ends the whole test, since the comparisons below would say nothing
        // about kernels that were not selected.
        ASSERT_TRUE(select_row_kernels(row, c.family)) << c.name;
        EXPECT_EQ(row.kernels.write_mb, c.write_mb) << c.name;
        EXPECT_EQ(row.kernels.write_mb_edge, c.write_mb_edge) << c.name;
        EXPECT_EQ(row.kernels.write_alpha, c.write_alpha) << c.name;
        EXPECT_EQ(row.kernels.write_alpha_edge, c.write_alpha_edge) << c.name;
        EXPECT_EQ(row.kernels.flat_alpha, c.flat_alpha) << c.name;
        // The processor picks the transform's instruction set, not the output.
        const block_kernel idct = !has_avx2_transforms()          ? c.idct
                                  : c.idct == dequant_idct_block_u8 ? dequant_idct_block_u8_avx2
                                                                    : dequant_idct_block_u11_avx2;
        EXPECT_EQ(row.kernels.idct, idct) << c.name;
        EXPECT_EQ(row.kernels.dc_fill, c.dc_fill) << c.name;
        // These two are checked for presence alone. The alpha DC-and-AC kernel has to be there
        // even for family_420, which codes no alpha.
        EXPECT_NE(row.kernels.flat_mb, nullptr) << c.name;
        EXPECT_NE(row.kernels.dc_ac_a, nullptr) << c.name;
    }
}

// Layouts 4 to 7 in every mode: the mode's writer set for the layout (rows
// forms below 16 lines), 11-bit blocks, the matrix bt709 names, the alpha
// in the 32-bit pixel or on the plane beside a 24-bit picture, the flat
// member and the writers it goes through.
TEST(RowKernelSelection, RgbLayoutsInEveryMode)
{
// The order of the four names is the index edge + 2 * rows used by the comparisons below, so it
// can't be changed on its own. VANTREL_SHAPES(420a, bgra) starts with write_mb_420a_bgra and ends
// with write_mb_420a_bgra_edge_rows.
#define VANTREL_SHAPES(set, layout) \
    {write_mb_##set##_##layout, write_mb_##set##_##layout##_edge, write_mb_##set##_##layout##_rows, \
     write_mb_##set##_##layout##_edge_rows}
// The layouts must stand in the order of their enum values, because the test indexes this list by
// layout - layout_bgra.
#define VANTREL_LAYOUTS(set) \
    {{VANTREL_SHAPES(set, bgra), VANTREL_SHAPES(set, rgba), VANTREL_SHAPES(set, bgr24), VANTREL_SHAPES(set, rgb24)}}
    using set_writers = std::array<std::array<writer_kernel, 4>, 4>;  // [layout - 4][edge + 2 rows]
    struct mode {
        std::uint8_t digit;
        const row_family& family;
        set_writers writers;
    };
    // The suffix of a writer set follows the family's alpha: none without alpha, a for run-coded
    // and b for DCT blocks. A family paired with the wrong set would still compile, as all the
    // writers have the same type.
    const mode modes[] = {{0, family_420, VANTREL_LAYOUTS(420)},        {1, family_420_runs, VANTREL_LAYOUTS(420a)},
                          {2, family_422, VANTREL_LAYOUTS(422)},        {3, family_422_runs, VANTREL_LAYOUTS(422a)},
                          {4, family_444, VANTREL_LAYOUTS(444)},        {5, family_444_runs, VANTREL_LAYOUTS(444a)},
                          {7, family_422_blocks, VANTREL_LAYOUTS(422b)}, {9, family_444_blocks, VANTREL_LAYOUTS(444b)}};
#undef VANTREL_LAYOUTS
#undef VANTREL_SHAPES
    const writer_kernel nop = kernel_nop;
    std::uint8_t alpha = 0;
    for (const mode& m : modes)
        for (const pixel_layout layout : {layout_bgra, layout_rgba, layout_bgr24, layout_rgb24})
            for (const bool plane : {false, true})
                for (const std::int16_t lines : {std::int16_t(16), std::int16_t(5)})
                    for (const std::uint8_t dc : {std::uint8_t(0), std::uint8_t(2)})
                        for (const std::uint8_t bt709 : {std::uint8_t(0), std::uint8_t(1)}) {
                            // The loops make 8 * 4 * 2 * 2 * 2 * 2 = 512 combinations, and this
                            // trace tells which one failed. The casts to int matter: a stream
                            // prints a std::uint8_t as a character.
                            SCOPED_TRACE(::testing::Message() << "KVQ" << int(m.digit) << " layout " << int(layout)
                                                            << " plane " << plane << " lines " << lines << " dc "
                                                            << int(dc) << " bt709 " << int(bt709));
                            kernel_context k{};
                            k.layout = layout;
                            k.alpha_plane = plane ? &alpha : nullptr;
                            k.mb_rows = lines;
                            k.dc_precision = dc;
                            k.bt709 = bt709;
                            // The row_context works on k itself, not on a copy: the matrix and the
                            // flat writers that the selection stores are read back from k below.
                            row_context row(k);
                            ASSERT_TRUE(select_row_kernels(row, m.family));
                            const kernel_set& s = row.kernels;
                            // A strip of 5 lines gives r = 2, so the expected writers are entries
                            // 2 and 3; 16 lines give entries 0 and 1.
                            const int r = lines < 16 ? 2 : 0;
                            EXPECT_EQ(s.write_mb, m.writers[layout - layout_bgra][r]);
                            EXPECT_EQ(s.write_mb_edge, m.writers[layout - layout_bgra][r + 1]);
                            const e_row_alpha a = m.family.alpha;
                            // Both stay no-ops for the 32-bit layouts even when a plane is given,
                            // so the plane is then not written.
                            writer_kernel plane_writer = nop, plane_edge = nop;
                            if (plane && (layout == layout_bgr24 || layout == layout_rgb24)) {
                                const alpha_source source = a == e_row_alpha::none   ? alpha_source::opaque
                                                            : a == e_row_alpha::runs ? alpha_source::runs
                                                                                     : alpha_source::dct_words;
                                // The last two arguments choose the edge form and the form for
                                // strips below 16 lines; the source depends on the family alone.
                                plane_writer = alpha_writer(source, false, false, lines < 16);
                                plane_edge = alpha_writer(source, false, true, lines < 16);
                            }
                            EXPECT_EQ(s.write_alpha, plane_writer);
                            EXPECT_EQ(s.write_alpha_edge, plane_edge);
                            // The plane plays no part here, and DC precision matters for DCT alpha
                            // alone.
                            const writer_kernel flat_alpha = a == e_row_alpha::none   ? nullptr
                                                             : a == e_row_alpha::runs ? fill_alpha_mb_runs
                                                             : dc == 0                ? fill_alpha_mb_dct_u11_dc11
                                                                                      : fill_alpha_mb_dct_u11_dc8;
                            EXPECT_EQ(s.flat_alpha, flat_alpha);
                            EXPECT_EQ(s.flat_mb, a == e_row_alpha::blocks ? write_flat_mb_rgb_alpha_dct : write_flat_mb_rgb);
                            EXPECT_EQ(s.idct, has_avx2_transforms() ? dequant_idct_block_u11_avx2 : dequant_idct_block_u11);
                            EXPECT_EQ(s.dc_fill, dc == 0 ? dc_fill_block_u11_dc11 : dc_fill_block_u11_dc8);
                            // These two entries differ between the two matrices, so they show
                            // which one was loaded.
                            EXPECT_EQ(k.ycbcr_to_rgb_matrix[2][0], bt709 ? 299 : 298);
                            EXPECT_EQ(k.ycbcr_to_rgb_matrix[0][1], bt709 ? -1984 : -1784);
                            EXPECT_EQ(k.rgb_flat_writers[0], s.write_mb);
                            EXPECT_EQ(k.rgb_flat_writers[1], s.write_mb_edge);
                            EXPECT_EQ(k.rgb_flat_writers[2], s.write_alpha);
                            EXPECT_EQ(k.rgb_flat_writers[3], s.write_alpha_edge);
                            // Run-coded alpha alone fills this slot. DCT alpha is handled by a
                            // flat member of its own, write_flat_mb_rgb_alpha_dct, and expects
                            // null here.
                            EXPECT_EQ(k.rgb_flat_writers[4], a == e_row_alpha::runs ? fill_alpha_mb_runs : nullptr);
                        }
}

// ---------------------------------------------------------------------------
// Whole rows through the entry, the real kernels and writers, into pictures
// with guard bytes around every plane.

constexpr std::uint8_t guard = 0xA5;

// Owns the output planes of one strip and knows which of their bytes a decoder may write. The
// constructor sets all bytes to the guard value, fill_context lends the planes to a
// kernel_context, and the checks run after decoding. The buffers must not be resized in between.
struct picture {
    pixel_layout layout;
    int width, lines;
    bool with_alpha;
    int bytes0, bytes1, alpha_bytes, lines1;  // written bytes per line, chroma lines
    int stride0, alpha_stride;
    std::vector<std::uint8_t> plane0, plane1, alpha;

    picture(pixel_layout l, int w, int h, bool a) : layout(l), width(w), lines(h), with_alpha(a)
    {
        // An odd last pixel still has a whole chroma pair. Width 37 gives 19 pairs, so a UYVY line
        // is 76 bytes and not 74.
        const int pairs = (w + 1) / 2;
        switch (l) {
        case layout_uyvy: bytes0 = 4 * pairs; bytes1 = 0; lines1 = 0; break;
        // Chroma lines round up as well: a strip of 5 lines writes 3 and a strip of 1 line writes
        // 1.
        case layout_nv12: bytes0 = w; bytes1 = 2 * pairs; lines1 = (h + 1) / 2; break;
        default: bytes0 = 2 * w; bytes1 = 4 * pairs; lines1 = h; break;  // P216
        }
        // Without alpha the count is 0, so the whole alpha buffer is guard and guards_intact
        // reports any store into it.
        alpha_bytes = a ? (l == layout_p216 ? 2 * w : w) : 0;
        // plane1 uses this stride too. At odd widths its lines are longer than those of plane0,
        // for P216 at width 37 76 bytes against 74, and the 24 extra bytes take up the difference
        // and still leave guards.
        stride0 = bytes0 + 24;
        alpha_stride = alpha_bytes + 24;
        // 16 lines of room so that a strip's pointer arithmetic stays inside.
        plane0.assign(std::size_t(stride0) * 17, guard);
        // UYVY has no second plane, but the buffer is allocated all the same and counts as guard
        // throughout. The seventeenth line stays below even a full 16-line strip.
        plane1.assign(std::size_t(stride0) * 17, guard);
        alpha.assign(std::size_t(alpha_stride) * 17, guard);
    }
    // Sets just the picture's side of the context; stream, mode and quantiser come from
    // row_block_for. A test that wants another layout in the context has to set it after this
    // call.
    void fill_context(kernel_context& k)
    {
        k.layout = layout;
        k.plane0 = plane0.data();
        k.plane1 = layout == layout_uyvy ? nullptr : plane1.data();
        k.alpha_plane = with_alpha ? alpha.data() : nullptr;
        k.stride0 = stride0;
        k.stride1 = stride0;
        k.alpha_stride = alpha_stride;
        // This counts pixels, not macroblocks: 37 means two whole macroblocks and an edge of 5
        // pixels.
        k.mb_width_left = static_cast<std::int16_t>(width);
        k.mb_rows = static_cast<std::int16_t>(lines);
    }
    // Every byte outside the written part of each line, and every line below
    // the strip, still holds the guard.
    bool guards_intact() const
    {
        // A byte is checked if its line or its column lies outside the written area. For UYVY at
        // width 37 the stride is 100, so columns 76 to 99 are guards; with 0 bytes or 0 lines the
        // entire buffer is.
        auto intact = [](const std::vector<std::uint8_t>& p, int stride, int bytes, int written_lines) {
            for (std::size_t i = 0; i < p.size(); ++i) {
                const int line = static_cast<int>(i / std::size_t(stride)), col = static_cast<int>(i % std::size_t(stride));
                if ((line >= written_lines || col >= bytes) && p[i] != guard) return false;
            }
            return true;
        };
        return intact(plane0, stride0, bytes0, lines) && intact(plane1, stride0, bytes1, lines1) &&
               intact(alpha, alpha_stride, alpha_bytes, with_alpha ? lines : 0);
    }
    // Stricter than guards_intact, as it covers the picture area too. It holds only if nothing but
    // the guard value has been stored since construction.
    bool all_untouched() const
    {
        auto same = [](const std::vector<std::uint8_t>& p) {
            return std::all_of(p.begin(), p.end(), [](std::uint8_t b) { return b == guard; });
        };
        return same(plane0) && same(plane1) && same(alpha);
    }
    // Every pixel of the picture has the colour (and alpha) given, 8-bit
    // values: P216 colour words are value * 256, its alpha words value * 257
    // from run-coded or opaque alpha and value * 256 from DCT alpha.
    ::testing::AssertionResult flat(int y, int cb, int cr, int a, int alpha_scale16 = 257) const
    {
        for (int line = 0; line < lines; ++line) {
            const std::uint8_t* p0 = plane0.data() + line * stride0;
            for (int x = 0; x < width; ++x) {
                int gy, gcb = cb, gcr = cr;
                if (layout == layout_uyvy) {
                    // Two pixels share four bytes: Cb, Y, Cr, Y. Pixel 5 is in the group at byte 8
                    // and has its luma at byte 11.
                    const std::uint8_t* m = p0 + 4 * (x / 2);
                    gy = m[1 + 2 * (x % 2)];
                    gcb = m[0];
                    gcr = m[2];
                } else if (layout == layout_nv12) {
                    gy = p0[x];
                    const std::uint8_t* c = plane1.data() + (line / 2) * stride0 + 2 * (x / 2);
                    gcb = c[0];
                    gcr = c[1];
                } else {
                    // Words are put together low byte first, so the check doesn't depend on the
                    // host's byte order or on alignment. A luma of 100 is stored as the bytes 0
                    // and 100.
                    gy = p0[2 * x] | p0[2 * x + 1] << 8;
                    const std::uint8_t* c = plane1.data() + line * stride0 + 4 * (x / 2);
                    gcb = c[0] | c[1] << 8;
                    gcr = c[2] | c[3] << 8;
                }
                const int scale = layout == layout_p216 ? 256 : 1;
                if (gy != y * scale || gcb != cb * scale || gcr != cr * scale)
                    return ::testing::AssertionFailure() << "pixel " << x << "," << line << ": " << gy << " " << gcb
                                                         << " " << gcr;
                if (with_alpha) {
                    const std::uint8_t* pa = alpha.data() + line * alpha_stride;
                    const int ga = layout == layout_p216 ? (pa[2 * x] | pa[2 * x + 1] << 8) : pa[x];
                    // Alpha 30 becomes 30 * 257 = 7710 or 30 * 256 = 7680 in P216, and opaque 255
                    // becomes 65535. The 8-bit layouts compare the byte itself, so the scale has
                    // no effect there.
                    const int want = layout == layout_p216 ? a * alpha_scale16 : a;
                    if (ga != want) return ::testing::AssertionFailure() << "alpha " << x << "," << line << ": " << ga;
                }
            }
        }
        return ::testing::AssertionSuccess();
    }
};

// One 8-bit colour for a whole row. Modes without alpha ignore a when encoding.
struct flat_colour {
    int y, cb, cr, a;
};

// A plain row of flat macroblocks from the encoder's coders.
std::vector<std::uint8_t> encode_flat_row(std::uint8_t mode, int width, const flat_colour& c, std::uint32_t& bits)
{
    std::vector<std::uint8_t> bytes(1 << 14, 0);
    bit_writer w(bytes);
    // This matrix and the quant value in row_block_for belong together: the exact colours the
    // tests expect come from encoding with one and decoding with the other.
    std::vector<std::int16_t> matrix(64, 16384);
    matrix[0] = 32767;
    const row_family& f = *row_family_of(mode);
    // Declared outside the loop so that what the coders carry from one macroblock to the next
    // survives, as the row syntax needs.
    macroblock_state s;
    // Run-coded alpha is coded against the line above, and a row starts from an opaque one. The
    // decoder starts from the same value, or the first macroblock would come back wrong.
    s.alpha_row.fill(255);
    mb_coder_context context{matrix.data()};
    // The count rounds up: width 37 goes 37, 21, 5 and codes three macroblocks, and width 1 still
    // codes one.
    for (int left = width; left > 0; left -= 16) {
        // The coders work on these blocks in place, so the samples are set anew for each
        // macroblock. With all 64 equal, the order inside a block doesn't matter.
        for (unsigned i = 0; i < f.colour_count; ++i) {
            const row_block& b = f.colour[i];
            const int v = b.component == component_y ? c.y : b.component == component_cb ? c.cb : c.cr;
            std::fill(s.blocks[b.position], s.blocks[b.position] + 64, std::int16_t(v));
        }
        // Run-coded alpha is 256 single bytes and fills the room of two 64-word blocks from block
        // 12 on. DCT alpha is stored as words, block by block.
        if (f.alpha == e_row_alpha::runs) std::memset(s.blocks[12], c.a, 256);
        if (f.alpha == e_row_alpha::blocks)
            for (const row_block& b : alpha_block_order) std::fill(s.blocks[b.position], s.blocks[b.position] + 64, std::int16_t(c.a));
        testing::encode_plain_macroblock(mode, s, w, context, matrix.data());
    }
    // The exact end of the last code, which need not fall on a byte boundary; callers check that
    // the decoder stops at this bit.
    bits = w.bit_position;
    // row_block_for takes the vector's size as the stream length, so unused bytes left at the end
    // would count as row data.
    bytes.resize(w.byte_length());
    return bytes;
}

// Makes the stream's side of a context and leaves the picture to fill_context. It installs the row
// decoders first, so a caller can go straight to decode_macroblock_row. The context points into
// data, which must stay alive and keep its size until decoding is done.
kernel_context row_block_for(std::uint8_t mode, const std::vector<std::uint8_t>& data, bool skip)
{
    install_row_decoders();
    kernel_context k{};
    k.stream = const_cast<std::uint8_t*>(data.data());
    k.stream_bytes = static_cast<std::uint32_t>(data.size());
    k.mode = mode;
    k.mb_skip_syntax = skip ? 1 : 0;
    k.quant.fill(16);
    return k;
}

TEST(RowDecoders, FlatEncoderRowsComeBackExactlyInEveryModeAndLayout)
{
    // The four values differ, so swapped components or planes can't pass unnoticed.
    const flat_colour colour{100, 60, 200, 30};
    for (const std::uint8_t mode : {0, 1, 2, 3, 4, 5, 7, 9}) {
        const bool has_alpha = row_family_of(mode)->alpha != e_row_alpha::none;
        for (const pixel_layout layout : {layout_uyvy, layout_nv12, layout_p216}) {
            // Width 37 has an edge macroblock, 32 has none, and 1 is nothing but edge; 5 lines and
            // 1 line take the strip writers.
            for (const auto& [width, lines, plane] :
                 {std::tuple{37, 16, true}, std::tuple{32, 5, true}, std::tuple{1, 1, true}, std::tuple{37, 16, false}}) {
                // Without an alpha plane the alpha codes are read all the same.
                std::uint32_t bits = 0;
                const auto data = encode_flat_row(mode, width, colour, bits);
                picture out(layout, width, lines, plane);
                kernel_context k = row_block_for(mode, data, false);
                out.fill_context(k);
                decode_macroblock_row(k);
                const std::string where = "mode " + std::to_string(mode) + " layout " + std::to_string(layout) +
                                          " " + std::to_string(width) + "x" + std::to_string(lines);
                EXPECT_EQ(k.status, 0) << where;
                // Equality with the encoder's end shows that all codes were read, and none twice.
                EXPECT_EQ(k.bit_position, bits) << where;
                const bool dct_alpha = row_family_of(mode)->alpha == e_row_alpha::blocks;
                // In a mode without alpha a given plane has to be filled as opaque, hence 255.
                // flat skips alpha when the picture has no plane.
                EXPECT_TRUE(out.flat(colour.y, colour.cb, colour.cr, has_alpha ? colour.a : 255, dct_alpha ? 256 : 257))
                    << where;
                EXPECT_TRUE(out.guards_intact()) << where;
            }
        }
    }
}

TEST(RowDecoders, SkipRowsOfFlatRunsGiveThePredictorsColour)
{
    // Three flat macroblocks (37 pixels) in the code of 3: the start
    // predictors are mid grey, the run-coded alpha opaque.
    skip_writer s;
    // 3 = 2^2 - 1 + 0, so k = 2 and v = 0: two zero bits, a one and two more zero bits. These are
    // the 5 bits the position is compared with.
    s.run(3);
    // These modes cover all three kinds of alpha: none in 0 and 2, runs in 1 and DCT blocks in 7.
    for (const std::uint8_t mode : {0, 1, 2, 7}) {
        for (const pixel_layout layout : {layout_uyvy, layout_nv12, layout_p216}) {
            std::vector<std::uint8_t> data(s.bytes.begin(), s.bytes.begin() + s.size());
            picture out(layout, 37, 16, true);
            kernel_context k = row_block_for(mode, data, true);
            out.fill_context(k);
            decode_macroblock_row(k);
            EXPECT_EQ(k.status, 0) << int(mode);
            EXPECT_EQ(k.bit_position, 5u) << int(mode);
            // DCT alpha takes the alpha predictor's grey too.
            EXPECT_TRUE(out.flat(128, 128, 128, mode == 7 ? 128 : 255, mode == 7 ? 256 : 257)) << int(mode) << " " << layout;
            EXPECT_TRUE(out.guards_intact()) << int(mode);
        }
    }
}

TEST(RowDecoders, DamagedRowsFailAndLeaveThePictureAlone)
{
    // status is a mask of acceptable failure bits. One of them is enough, and further bits in the
    // context's status do no harm.
    struct bad_row {
        const char* name;
        std::uint8_t mode;
        bool skip;
        pixel_layout layout;
        skip_writer stream;
        std::uint8_t status;
    };
    std::vector<bad_row> cases;
    // The returned reference points into the vector and the next push_back may invalidate it, so
    // each call writes its stream in the same statement.
    auto add = [&](const char* name, std::uint8_t mode, bool skip, pixel_layout layout, std::uint8_t status) -> skip_writer& {
        cases.push_back({name, mode, skip, layout, {}, status});
        return cases.back().stream;
    };
    add("twelve zero bits for an AC code", 0, false, layout_uyvy, e_decode_bad_code).dc(false, 0).digits("000000000000");
    // A row of 37 pixels has three macroblocks, so a run of 4 is one too many.
    add("a run past the row", 2, true, layout_nv12, e_decode_bad_row).run(4);
    // The escape alone stands for 31 flat macroblocks, far more than the three of this row.
    add("an escape in a short row", 3, true, layout_p216, e_decode_bad_row).digits("00000");
    // Past the data the reader sees zero bits, which no AC code begins with.
    add("codes past the row's data", 1, true, layout_uyvy, e_decode_stream_end | e_decode_bad_code).run(0).digits("1").dc(false, 3);
    add("alpha past sample 127", 1, true, layout_nv12, e_decode_alpha_overrun)
        .run(0).digits("0 10 10 10 10 10 10 0").digits("111 1111111 10 0 10 110");
    // The run of 3 fits the row exactly, which leaves the layout as the one reason to fail.
    add("a layout without writers", 0, true, pixel_layout(3), e_decode_bad_row).run(3);
    // Each fault lies in the first skip code or the first macroblock, before a macroblock is
    // complete. all_untouched depends on this: a later fault could follow macroblocks already
    // stored.
    for (bad_row& c : cases) {
        std::vector<std::uint8_t> data(c.stream.bytes.begin(), c.stream.bytes.begin() + c.stream.size());
        picture out(c.layout == pixel_layout(3) ? layout_uyvy : c.layout, 37, 16, true);
        kernel_context k = row_block_for(c.mode, data, c.skip);
        out.fill_context(k);
        // This has to come after fill_context, which sets the layout of the picture. The picture
        // itself is built as UYVY for the unsupported layout, so the planes are real.
        k.layout = c.layout;
        decode_macroblock_row(k);
        EXPECT_NE(k.status & c.status, 0) << c.name << ": " << int(k.status);
        EXPECT_TRUE(out.all_untouched()) << c.name;
        // The reader supplies zero bits past the end, but the position it reports must still lie
        // within the data.
        EXPECT_LE(k.bit_position, 8 * data.size()) << c.name;
    }
}

// Calls the stages without decode_macroblock_row, so the test does the setup itself: reset the
// prediction, load the reader, select the kernels. fill_context comes before the selection, which
// depends on layout, alpha plane and line count.
TEST(RowDecoders, NamedStagesDecodeAsTheirModesEntries)
{
    const flat_colour colour{90, 140, 20, 201};
    std::uint32_t bits = 0;
    const auto kvq5 = encode_flat_row(5, 16, colour, bits);
    picture one(layout_nv12, 16, 16, true);
    kernel_context k5 = row_block_for(5, kvq5, false);
    one.fill_context(k5);
    reset_row_prediction(k5);
    row_context row5(k5);
    row5.bits.load(kvq5.data(), static_cast<std::uint32_t>(kvq5.size()), 0);
    ASSERT_TRUE(select_kernels_kvq5(row5));
    // The row is one macroblock wide, so a single call must use up all its bits and fill the
    // picture.
    EXPECT_TRUE(decode_coded_mb_kvq5(row5, false));
    EXPECT_EQ(row5.bits.position(), bits);
    EXPECT_TRUE(one.flat(colour.y, colour.cb, colour.cr, colour.a));

    const auto kvq7 = encode_flat_row(7, 37, colour, bits);
    picture three(layout_uyvy, 37, 16, true);
    kernel_context k7 = row_block_for(7, kvq7, false);
    three.fill_context(k7);
    reset_row_prediction(k7);
    row_context row7(k7);
    row7.bits.load(kvq7.data(), static_cast<std::uint32_t>(kvq7.size()), 0);
    // The family is passed explicitly here, where mode 5 above goes through its own named
    // selection.
    ASSERT_TRUE(select_row_kernels(row7, family_422_blocks));
    decode_row_kvq7_plain(row7);
    EXPECT_FALSE(row7.failed());
    EXPECT_EQ(row7.bits.position(), bits);
    // UYVY alpha is 8-bit, so the default word scale is right even though this mode codes alpha as
    // DCT blocks.
    EXPECT_TRUE(three.flat(colour.y, colour.cb, colour.cr, colour.a));
}

TEST(RowDecoders, ArbitraryRowsStayInsideTheirDataAndPicture)
{
    // Whatever a row holds, decoding ends, reads only the row's bytes (the
    // data is allocated to its size, so the address checker sees any read
    // past it) and stores only into the row's pixels.
    std::mt19937 rng(2718);
    for (const std::uint8_t mode : {0, 1, 2, 3, 4, 5, 7, 9}) {
        for (const bool skip : {false, true}) {
            for (const pixel_layout layout : {layout_uyvy, layout_nv12, layout_p216}) {
                for (int n = 0; n < 60; ++n) {
                    std::vector<std::uint8_t> data;
                    if (n % 4 < 2) {
                        // Zero-heavy bytes reach escapes, long runs and the
                        // twelve-zero fault more often.
                        data.resize(1 + rng() % 96);
                        // About a third of the bytes are forced to zero. The length is 1 to 96
                        // bytes, so an empty row doesn't occur.
                        for (auto& b : data) b = static_cast<std::uint8_t>(rng() % 3 == 0 ? 0 : rng());
                    } else {
                        // A good row with a bit flipped and its end cut.
                        std::uint32_t bits = 0;
                        const flat_colour c{int(rng() % 256), int(rng() % 256), int(rng() % 256), int(rng() % 256)};
                        // The encoder writes the plain syntax. With skip set the row is read in
                        // the other syntax from its first bit, which is one more kind of damage.
                        data = encode_flat_row(mode, 37, c, bits);
                        data[rng() % data.size()] ^= static_cast<std::uint8_t>(1u << rng() % 8);
                        // The new length is between 1 and the old one, so the row may stay whole,
                        // and the flipped bit may be cut away with the end.
                        data.resize(1 + rng() % data.size());
                    }
                    picture out(layout, 37, 16, (n & 1) != 0);
                    kernel_context k = row_block_for(mode, data, skip);
                    out.fill_context(k);
                    // The same bit of n chooses the kind of data: zero-heavy rows run with DC
                    // precision 0 and damaged encoder rows with 3. The lowest bit turns the alpha
                    // plane on and off within both kinds.
                    k.dc_precision = static_cast<std::uint8_t>(n & 2 ? 3 : 0);
                    decode_macroblock_row(k);
                    // The status is left open, since arbitrary bits may well form a valid row.
                    EXPECT_LE(k.bit_position, 8 * data.size());
                    ASSERT_TRUE(out.guards_intact()) << int(mode) << " " << skip << " " << layout << " " << n;
                }
            }
        }
    }
}

}  // namespace
}  // namespace vantrel
