// Worked values of the loaders: rounding, byte orders, plane geometry, the
// padding of right-edge and bottom macroblocks and the right-edge walk.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "codec/vantrel/loaders/block_layout.h"
#include "codec/vantrel/loaders/edge_column.h"
#include "codec/vantrel/loaders/macroblock_loaders.h"

namespace vantrel {
namespace {

// Starts at zero, so a sample that a loader leaves alone reads 0; the opaque-alpha case and the
// RGB comparison below depend on that.
struct area {
    std::int16_t s[block_area_samples] = {};
    // Blocks of 64 samples lie one after another, and a plane is numbered downwards first: luma
    // blocks 0 and 1 are the left half, 2 and 3 the right. Picture row 15, column 0 is thus block
    // 1, row 7, index 64 + 56 = 120.
    int at(int block, int row, int col) const { return s[block * 64 + 8 * row + col]; }
    // Row-form alpha is one byte per pixel, 16 to a picture row with no split at column 8, so row
    // 8, column 0 is byte 128.
    int alpha_row(int row, int col) const { return alpha_rows(s)[16 * row + col]; }
};

// Each case is (top + bottom + 1) / 2: 10 and 11 give 11, 0 and 255 give 128. For 254 and 255 the
// sum with the rounding 1 is 510, so an average that wrapped at eight bits would fail there.
TEST(LoaderCases, FourTwoZeroChromaAveragesTwoRowsWithHalvesGoingUp) {
    struct {
        std::uint8_t top, bottom, want;
    } cases[] = {{10, 11, 11}, {0, 255, 128}, {254, 255, 255}, {100, 100, 100}, {1, 2, 2}};
    for (const auto& c : cases) {
        // NV16: chroma row 0 and 1 hold the pair (top, 7) and (bottom, 7).
        std::vector<std::uint8_t> y(16 * 16, 0), uv(16 * 16);
        for (int r = 0; r < 16; ++r)
            for (int j = 0; j < 8; ++j) {
                // Alternating rows make each of the eight vertical pairs (top, bottom), so any
                // chroma row would give the same average.
                uv[16 * r + 2 * j] = (r & 1) ? c.bottom : c.top;
                uv[16 * r + 2 * j + 1] = 7;
            }
        area a;
        load_mb_nv16_420(a.s, y.data(), uv.data(), nullptr, 16, 0, 16);
        EXPECT_EQ(a.at(4, 0, 0), c.want) << int(c.top) << " over " << int(c.bottom);
        // Cr is 7 in both rows and (7 + 7 + 1) / 2 stays 7, so a loader that swapped the two bytes
        // of a pair would bring the case's own values in here.
        EXPECT_EQ(a.at(6, 7, 7), 7);
    }
}

TEST(LoaderCases, LumaAlphaAndAyuvByteOrders) {
    // A Y,A pixel 16, 235 at row 0, column 0; column 8 and row 8 mark the quarters.
    std::vector<std::uint8_t> ya(32 * 16, 0), uv(32 * 16, 0);
    ya[0] = 16;
    ya[1] = 235;
    ya[16] = 40;              // Y of column 8
    ya[8 * 32 + 1] = 50;      // alpha of row 8, column 0
    ya[15 * 32 + 31] = 60;    // alpha of row 15, column 15
    area blocks, rows;
    // One picture goes through both alpha forms: the block form spreads alpha over blocks 12 to 15
    // as 16-bit samples, the row form packs it as bytes. The marked pixels must come out of both
    // with the same values.
    load_mb_ya44_444_alphaalt(blocks.s, ya.data(), uv.data(), nullptr, 32, 0, 16);
    load_mb_ya44_444_alpha(rows.s, ya.data(), uv.data(), nullptr, 32, 0, 16);
    EXPECT_EQ(blocks.at(0, 0, 0), 16);
    EXPECT_EQ(blocks.at(12, 0, 0), 235);
    EXPECT_EQ(blocks.at(2, 0, 0), 40);
    EXPECT_EQ(blocks.at(13, 0, 0), 50);
    EXPECT_EQ(blocks.at(15, 7, 7), 60);
    EXPECT_EQ(rows.alpha_row(0, 0), 235);
    EXPECT_EQ(rows.alpha_row(8, 0), 50);
    EXPECT_EQ(rows.alpha_row(15, 15), 60);

    // Every AYUV pixel 17, 34, 51, 68: alpha 17, Y 34, Cb 51, Cr 68.
    std::vector<std::uint8_t> px(64 * 16);
    for (std::size_t i = 0; i < px.size(); ++i) px[i] = std::uint8_t(17 * (1 + i % 4));
    for (coded_chroma c : {coded_chroma::c420, coded_chroma::c422, coded_chroma::c444})
        for (alpha_form f : {alpha_form::rows, alpha_form::blocks}) {
            area a;
            // All samples come from the packed plane, hence the two null pointers. The picture is
            // uniform, so the positions checked below hold the same values in all three chroma
            // forms even though they stand for different picture places.
            loaders_for(loader_format::ayuv, c, f).full(a.s, px.data(), nullptr, nullptr, 64, 0, 16);
            EXPECT_EQ(a.at(3, 7, 7), 34);
            EXPECT_EQ(a.at(4, 7, 7), 51);
            EXPECT_EQ(a.at(6, 0, 0), 68);
            EXPECT_EQ(f == alpha_form::rows ? a.alpha_row(15, 15) : a.at(15, 7, 7), 17);
        }
}

// Opaque alpha must be the number 255 in a 16-bit sample; filling the block with one-bits would
// read back as -1. In row form the same opacity is the byte 255.
TEST(LoaderCases, OpaqueAlphaIs255AndNeverAllOnes) {
    std::vector<std::uint8_t> y(16 * 16, 0), uv(16 * 8, 0);
    area a;
    load_mb_nv12_420_alphaalt(a.s, y.data(), uv.data(), nullptr, 16, 0, 16);
    for (int b = 12; b < 16; ++b) EXPECT_EQ(a.at(b, 7, 7), 255);
    area r;
    load_mb_nv12_420_alpha(r.s, y.data(), uv.data(), nullptr, 16, 0, 16);
    // Byte 16 * 15 + 15 = 255 is the last of the 256 alpha bytes, which take the room of 128
    // samples; block 14 begins right behind them.
    EXPECT_EQ(r.alpha_row(15, 15), 255);
    EXPECT_EQ(r.at(14, 0, 0), 0) << "alpha rows use blocks 12 and 13 only";
}

// The half-height formats round the pitch down to an even number, toward minus infinity: nv12
// turns 17 into 16 and -17 into -18, and ya20 turns 34 into 17 and then 16. ya22 keeps the odd 17
// and nv24 doubles its stride.
TEST(LoaderCases, ChromaPitchFollowsTheStride) {
    struct {
        loader_format f;
        std::int32_t stride, pitch;
    } cases[] = {
        {loader_format::ya20, 36, 18}, {loader_format::ya20, 34, 16}, {loader_format::ya22, 34, 17},
        {loader_format::nv12, 17, 16}, {loader_format::nv16, 17, 17}, {loader_format::nv24, 17, 34},
        {loader_format::ya44, 34, 34}, {loader_format::ya20, -36, -18}, {loader_format::nv12, -17, -18},
    };
    for (const auto& c : cases) EXPECT_EQ(chroma_pitch(c.f, c.stride), c.pitch) << int(c.f) << " " << c.stride;
}

// White gives Cb 127, not 128, because the bt601 Cb weights -38, -75 and 112 sum to -1: (-255 +
// 128) >> 8 is -1, which comes off 128. Red gives Y = 16 + ((66 * 255 + 128) >> 8) = 16 + 66 = 82.
TEST(LoaderCases, RgbConvertsToStudioRange) {
    struct {
        std::uint8_t r, g, b;
        rgb_matrix m;
        int y, cb, cr;
    } cases[] = {
        {255, 255, 255, rgb_matrix::bt601, 235, 127, 128}, {0, 0, 0, rgb_matrix::bt601, 16, 128, 128},
        {255, 0, 0, rgb_matrix::bt601, 82, 90, 240},        {255, 0, 0, rgb_matrix::bt709, 63, 102, 240},
        {0, 0, 255, rgb_matrix::bt601, 41, 240, 110},
    };
    for (const auto& c : cases) {
        // The two pictures hold the same colours in opposite byte order, at 4 and 3 bytes a pixel,
        // hence the strides 64 and 48 below.
        std::vector<std::uint8_t> rgb(16 * 16 * 4), bgr(16 * 16 * 3);
        for (int i = 0; i < 256; ++i) {
            rgb[4 * i] = c.r, rgb[4 * i + 1] = c.g, rgb[4 * i + 2] = c.b, rgb[4 * i + 3] = 9;
            bgr[3 * i] = c.b, bgr[3 * i + 1] = c.g, bgr[3 * i + 2] = c.r;
        }
        area a, b;
        loaders_for(loader_format::rgb32, coded_chroma::c420, alpha_form::rows, c.m)
            .full(a.s, rgb.data(), nullptr, nullptr, 64, 0, 16);
        loaders_for(loader_format::bgr24, coded_chroma::c420, alpha_form::rows, c.m)
            .full(b.s, bgr.data(), nullptr, nullptr, 48, 0, 16);
        EXPECT_EQ(a.at(0, 0, 0), c.y);
        EXPECT_EQ(a.at(4, 0, 0), c.cb);
        EXPECT_EQ(a.at(6, 0, 0), c.cr);
        EXPECT_EQ(a.alpha_row(0, 0), 9) << "the fourth byte is the alpha";
        // Compares all bytes in front of the alpha rows. Chroma blocks that 4:2:0 leaves unused
        // are zero in both areas, so they match too; the alpha differs, since bgr24 has none and
        // yields 255.
        EXPECT_EQ(0, std::memcmp(a.s, b.s, alpha_rows_offset));
        EXPECT_EQ(b.alpha_row(0, 0), 255);
    }
}

// The faults an encoder that rounds widths and row counts down to even would
// have: the last column of an odd width and the last row of an odd height are
// loaded from the picture, never replaced by padding or dropped.
TEST(LoaderCases, OddEdgesLoadTheLastColumnAndRow) {
    // NV12 picture of 3 columns and 1 row (edge of a 19-wide, 1-high picture).
    const std::uint8_t y[3] = {10, 20, 30};
    // Two Cb, Cr pairs: the first covers columns 0 and 1, the second covers column 2 alone. Three
    // columns therefore need four chroma bytes, and Cb column 2 is the first to be padded with
    // 128.
    const std::uint8_t uv[4] = {100, 200, 101, 201};
    area a;
    load_edge_mb_nv12_420_w3(a.s, y, uv, nullptr, 4, 0, 1);
    EXPECT_EQ(a.at(0, 0, 2), 30);
    EXPECT_EQ(a.at(0, 0, 3), 128);
    EXPECT_EQ(a.at(1, 7, 2), 30) << "rows below repeat the only row";
    EXPECT_EQ(a.at(4, 0, 1), 101) << "the pair covering the third column";
    EXPECT_EQ(a.at(4, 0, 2), 128);
    EXPECT_EQ(a.at(6, 7, 1), 201);

    // The even class w2 takes two columns and pads the third.
    area w2;
    // The same bytes with a smaller column count: y[2] = 30 is there but lies outside the two
    // columns, so padding must replace it.
    load_edge_mb_nv12_420_w2(w2.s, y, uv, nullptr, 4, 0, 1);
    EXPECT_EQ(w2.at(0, 0, 2), 128);

    // A one-row bottom strip of a whole macroblock.
    std::vector<std::uint8_t> row(16, 77), crow(16, 90);
    area b;
    // Both buffers hold exactly one row, so rows 1 to 15 can only come from repeating row 0. The
    // checks look at row 15, in the lower left blocks 1 and 5.
    load_mb_rows_nv16_422(b.s, row.data(), crow.data(), nullptr, 16, 0, 1);
    EXPECT_EQ(b.at(1, 7, 7), 77);
    EXPECT_EQ(b.at(5, 7, 7), 90);
}

TEST(LoaderCases, BottomRowsAndAlphaBelowThem) {
    // YA22 rows loader with 6 rows over an area whose alpha holds 0x5A.
    std::vector<std::uint8_t> ya(32 * 6), uv(16 * 6);
    for (int r = 0; r < 6; ++r) {
        // Y is the row number and alpha is 50 plus the row number, so each expected value below
        // tells which source row it came from.
        for (int x = 0; x < 16; ++x) ya[32 * r + 2 * x] = std::uint8_t(r), ya[32 * r + 2 * x + 1] = std::uint8_t(50 + r);
        for (int j = 0; j < 16; ++j) uv[16 * r + j] = std::uint8_t(10 * r);
    }
    area a;
    // The fill covers all 16 alpha rows, which makes the rows that the loader doesn't write
    // recognisable.
    std::memset(alpha_rows(a.s), 0x5A, 256);
    load_mb_rows_ya22_420_alpha(a.s, ya.data(), uv.data(), nullptr, 32, 0, 6);
    EXPECT_EQ(a.at(1, 7, 0), 5) << "Y rows 6-15 repeat row 5";
    // Rows 4 and 5 hold 40 and 50, giving (40 + 50 + 1) / 2 = 45. This is the last pair of a
    // six-row strip, so chroma rows 3 to 7 repeat it.
    EXPECT_EQ(a.at(4, 2, 0), 45) << "chroma row 2 averages rows 4 and 5";
    EXPECT_EQ(a.at(4, 7, 0), 45);
    EXPECT_EQ(a.alpha_row(5, 3), 55);
    EXPECT_EQ(a.alpha_row(6, 3), 0x5A) << "alpha rows below the count keep their bytes";

    // An AYUV rows loader repeats its alpha down, with odd counts too.
    std::vector<std::uint8_t> px(64 * 3);
    // Only alpha (r + 1) and Cb (20 * r) are set. With three rows the last one has no partner, so
    // chroma row 1 comes from row 2 alone: 20 * 2 = 40.
    for (int r = 0; r < 3; ++r)
        for (int x = 0; x < 16; ++x) px[64 * r + 4 * x] = std::uint8_t(r + 1), px[64 * r + 4 * x + 2] = std::uint8_t(20 * r);
    area b;
    load_mb_rows_ayuv_420_alpha(b.s, px.data(), 64, 3);
    EXPECT_EQ(b.alpha_row(15, 0), 3);
    EXPECT_EQ(b.at(4, 1, 0), 40) << "chroma row 1 from pixel row 2, not averaged";
    EXPECT_EQ(b.at(4, 7, 0), 40);
}

TEST(LoaderCases, NegativeStrideWalksUp) {
    // NV24 rows stored upwards: row r at base - r * 16, chroma at base2 - r * 32.
    std::vector<std::uint8_t> y(16 * 16), uv(32 * 16);
    // Each row is stored at 15 - r, so the pointers passed below address the last row of each
    // buffer and a stride of -16 moves towards its start. Chroma starts at 100 to keep it apart
    // from luma.
    for (int r = 0; r < 16; ++r) {
        std::memset(&y[16 * (15 - r)], r, 16);
        std::memset(&uv[32 * (15 - r)], 100 + r, 32);
    }
    area a;
    load_mb_nv24_444(a.s, &y[16 * 15], &uv[32 * 15], nullptr, -16, 0, 16);
    EXPECT_EQ(a.at(0, 3, 0), 3);
    EXPECT_EQ(a.at(1, 7, 0), 15);
    // In 4:4:4 block 9 is the lower right quarter of Cb, so its last row is picture row 15 and
    // must hold 100 + 15.
    EXPECT_EQ(a.at(9, 7, 7), 115);
}

// Heights are in half rows: 70 units are 35 rows, walked as 16, 16 and 3, and the odd unit of 33
// or 3 is dropped. The columns are the width modulo 16. Plane 2 advances 8 chroma rows per strip
// for half-height formats: ya20 with stride 62 has pitch 30, and 8 * 30 = 16 * 15.
TEST(EdgeColumn, WalksEveryStripWithTheDocumentedGeometry) {
    struct {
        loader_format f;
        std::int32_t width, height_units, stride;
        std::int64_t p1_offset, p1_advance, p2_offset, p2_advance;
        std::int32_t columns;
        std::vector<std::int32_t> rows;
    } cases[] = {
        {loader_format::ayuv, 40, 64, 160, 128, 16 * 160, 0, 0, 8, {16, 16}},
        {loader_format::nv12, 19, 2, 20, 16, 16 * 20, 16, 16 * 10, 3, {1}},
        {loader_format::nv24, 33, 70, 40, 32, 16 * 40, 64, 32 * 40, 1, {16, 16, 3}},
        {loader_format::ya20, 30, 96, 62, 32, 16 * 62, 16, 16 * 15, 14, {16, 16, 16}},
        {loader_format::ya22, 30, 33, 64, 32, 16 * 64, 16, 16 * 32, 14, {16}},
        {loader_format::ya44, 17, 40, 40, 32, 16 * 40, 32, 16 * 40, 1, {16, 4}},
        {loader_format::uyvy, 18, 32, 40, 32, 16 * 40, 0, 0, 2, {16}},
        {loader_format::rgb24, 18, 32, 60, 48, 16 * 60, 0, 0, 2, {16}},
        {loader_format::nv16, 32, 64, 32, 0, 0, 0, 0, 0, {}},
        {loader_format::ya44, 17, 3, 40, 32, 16 * 40, 32, 16 * 40, 1, {1}},
        {loader_format::nv16, 33, 0, 34, 0, 0, 0, 0, 1, {}},
    };
    // The contents play no part: the callbacks only subtract the base pointers from the strip
    // pointers.
    static const std::uint8_t base1[16384] = {}, base2[16384] = {};
    for (const auto& c : cases) {
        std::vector<std::int32_t> rows;
        const std::uint8_t* p2 = has_chroma_plane(c.f) ? base2 : nullptr;
        int i = 0;
        walk_edge_column(c.f, c.width, c.height_units, edge_planes{base1, p2, nullptr, c.stride, 0},
                         [&](const edge_strip& e) {
                             EXPECT_EQ(e.plane1 - base1, c.p1_offset + i * c.p1_advance);
                             if (p2) {
                                 EXPECT_EQ(e.plane2 - base2, c.p2_offset + i * c.p2_advance);
                             }
                             EXPECT_EQ(e.alpha, nullptr);
                             EXPECT_EQ(e.columns, c.columns);
                             // Row counts are collected and compared after the walk, so a strip
                             // too many or too few also fails, including for an even multiple of
                             // 16 or a height of 0, where no call may come.
                             rows.push_back(e.rows);
                             ++i;
                         });
        EXPECT_EQ(rows, c.rows) << "format " << int(c.f) << " width " << c.width;
    }
    // A 1,080-line picture (2,160 height units) has 68 edge macroblocks, the
    // last of 8 rows; the alpha plane moves 16 rows per strip.
    static const std::uint8_t alpha[8192] = {};
    // Strides of 8 and 4 keep the pointers inside the arrays over 68 strips: the last alpha offset
    // is 1920 + 67 * 64 = 6208, below 8192.
    int strips = 0, last_rows = 0;
    walk_edge_column(loader_format::nv16, 1928, 2160, edge_planes{base1, base2, alpha, 8, 4},
                     [&](const edge_strip& e) {
                         EXPECT_EQ(e.alpha - alpha, 1920 + strips * 64);
                         ++strips;
                         last_rows = e.rows;
                     });
    EXPECT_EQ(strips, 68);
    EXPECT_EQ(last_rows, 8);
}

TEST(EdgeColumn, LoadsEachStripBeforeItIsCoded) {
    // A 20 x 35 UYVA picture: four edge columns, strips of 16, 16 and 3 rows.
    const std::int32_t w = 20, h = 35, s = 40, as = 20;
    std::vector<std::uint8_t> px(std::size_t(s) * h), alpha(std::size_t(as) * h);
    for (std::size_t i = 0; i < px.size(); ++i) px[i] = std::uint8_t(i * 13);
    for (std::size_t i = 0; i < alpha.size(); ++i) alpha[i] = std::uint8_t(i);
    const mb_loader_set& set = loaders_for(loader_format::uyva, coded_chroma::c422, alpha_form::blocks);
    // One area serves all strips, so each strip is loaded over what the one before it left.
    std::int16_t blocks[block_area_samples] = {};
    int strip = 0;
    load_edge_column(set, loader_format::uyva, w, 2 * h, edge_planes{px.data(), nullptr, alpha.data(), s, as}, blocks,
                     [&](const edge_strip& e) {
                         // Loading the current strip again over a copy must change nothing. If the
                         // callback ran before the load, the copy would still hold the previous
                         // strip and the second load would alter it.
                         std::int16_t want[block_area_samples];
                         std::memcpy(want, blocks, sizeof want);
                         set.region(want, px.data() + 16 * strip * s + 32, nullptr, alpha.data() + 16 * strip * as + 16,
                                    s, as, e.rows, 4);
                         EXPECT_EQ(0, std::memcmp(want, blocks, sizeof want)) << "strip " << strip;
                         // Column 16 is the first edge column, and alpha bytes wrap at 256: the
                         // three strips start with 16, 80 and 144, so a stale strip can't pass
                         // here.
                         EXPECT_EQ(blocks[12 * 64], alpha[16 * strip * as + 16]);
                         EXPECT_EQ(blocks[12 * 64 + 4], 128) << "alpha right of the picture";
                         ++strip;
                     });
    // Without this count a walk that made no calls would pass, as the other checks sit inside the
    // callback.
    EXPECT_EQ(strip, 3);
}

}  // namespace
}  // namespace vantrel
