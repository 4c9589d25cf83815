// The alpha-plane writers against a per-pixel reference over whole
// pictures, and the flat alpha fills' values.
#include <gtest/gtest.h>

#include <memory>

#include "codec/vantrel/writers/alpha_writers.h"
#include "codec/vantrel/writers/tests/writer_pictures.h"

namespace vantrel {
namespace {

using test::guarded_plane;

// Alpha sample (n, x) of a macroblock as its source defines it, on the
// plane's scale.
unsigned source_sample(const kernel_context& k, alpha_source source, bool wide, int n, int x)
{
    const std::uint8_t* b = k.alpha_buffer.data();
    if (source == alpha_source::opaque) return wide ? 0xFFFF : 0xFF;
    if (source == alpha_source::runs) return wide ? b[16 * n + x] * 257u : b[16 * n + x];
    // Blocks go down first, then right: 0 top-left, 1 bottom-left, 2 top-right, 3 bottom-right.
    // Sample (3, 10) is row 3, column 2 of block 2.
    const int block = (x < 8 ? 0 : 2) + (n < 8 ? 0 : 1), r = n % 8, c = x % 8;
    // Two 8-byte rows share the first 16 bytes of each 32. Row 3, column 2 of block 2 is at 256 +
    // 32 + 8 + 2 = 298.
    if (!wide) return b[128 * block + 32 * (r / 2) + 8 * (r % 2) + c];
    // Words are low byte first. The shift puts 11 bits at the top of 16, and the mask drops what
    // random bytes carry above them.
    return ((b[128 * block + 16 * r + 2 * c] | b[128 * block + 16 * r + 2 * c + 1] << 8) << 5) & 0xFFFF;
}

TEST(AlphaWriters, MatchTheReferenceOverWholePicturesAndStoreNothingOutside)
{
    std::mt19937 rng(11);
    // The widths lie on and around a macroblock's 16 pixels, and the heights reach past 16 lines,
    // so full, edge, rows and edge_rows forms are all called.
    for (alpha_source source : {alpha_source::opaque, alpha_source::runs, alpha_source::dct})
        for (bool wide : {false, true})
            for (int w : {1, 2, 5, 15, 16, 17, 1920})
                for (int h = 1; h <= (w == 1920 ? 17 : 33); ++h) {
                    const int bytes = wide ? 2 : 1;
                    guarded_plane plane(h, bytes * w, bytes * w + 3, rng);
                    auto k = std::make_unique<kernel_context>();
                    *k = kernel_context{};
                    k->alpha_stride = plane.stride;
                    // alpha_plane is set per strip only; inside a strip the test relies on the
                    // writer's own advance to reach the next macroblock.
                    test::walk_picture(
                        *k, w, h, [&](kernel_context& c, int strip) { c.alpha_plane = plane.origin() + std::ptrdiff_t(16) * strip * plane.stride; },
                        [&](kernel_context& c, int strip, int mb) {
                            // Fresh bytes come before the expected samples are worked out, because
                            // reference and writer must read the same buffer.
                            for (auto& b : c.alpha_buffer) b = std::uint8_t(rng());
                            // The loops stop at the picture's border: at width 17 the second
                            // macroblock expects just column 0.
                            for (int n = 0; n < 16 && 16 * strip + n < h; ++n)
                                for (int x = 0; x < 16 && 16 * mb + x < w; ++x) {
                                    const unsigned v = source_sample(c, source, wide, n, x);
                                    if (wide) plane.put16(16 * strip + n, 2 * (16 * mb + x), v);
                                    else plane.at(16 * strip + n, 16 * mb + x) = std::uint8_t(v);
                                }
                            const std::uint8_t* before = c.alpha_plane;
                            // A remainder of exactly 16 takes the full form; 15 or less takes the
                            // cut one.
                            alpha_writer(source, wide, c.mb_width_left < 16, c.mb_rows < 16)(c);
                            // The advance is a whole macroblock even where one pixel was stored. A
                            // failure here leaves the lambda, not the test.
                            ASSERT_EQ(c.alpha_plane, before + 16 * bytes);
                        });
                    ASSERT_EQ(plane.first_difference(), -1) << int(source) << " wide " << wide << " " << w << "x" << h;
                }
}

TEST(AlphaWriters, WideningAndShiftOfSixteenBitSamples)
{
    auto k = std::make_unique<kernel_context>();
    *k = kernel_context{};
    // Room for exactly one 16-bit macroblock: 16 lines of 32 bytes.
    std::vector<std::uint8_t> plane(32 * 16);
    const std::uint8_t bytes[] = {0x00, 0x12, 0x80, 0xFF};
    for (int i = 0; i < 4; ++i) k->alpha_buffer[std::size_t(i)] = bytes[i];
    k->alpha_plane = plane.data();
    k->alpha_stride = 32;
    write_alpha_mb_runs_16(*k);
    const unsigned widened[] = {0x0000, 0x1212, 0x8080, 0xFFFF};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(plane[std::size_t(2 * i)] | plane[std::size_t(2 * i + 1)] << 8, int(widened[i]));

    const std::uint16_t samples[] = {2047, 1024, 0};
    const unsigned shifted[] = {65504, 32768, 0};
    for (int i = 0; i < 3; ++i) std::memcpy(k->alpha_buffer.data() + 2 * i, &samples[i], 2);
    // The runs writer has moved alpha_plane on by 32 bytes; without this reset the last line would
    // be stored past the vector.
    k->alpha_plane = plane.data();
    write_alpha_mb_dct_16(*k);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(plane[std::size_t(2 * i)] | plane[std::size_t(2 * i + 1)] << 8, int(shifted[i]));
}

TEST(AlphaWriters, DctFillsTakeTheAlphaPredictorOnTheBuffersScale)
{
    struct fill_case { writer_kernel fill; bool wide; std::int16_t p; unsigned value; };
    // For 11-bit samples at dc8 the predictor is multiplied by 8 in 16 bits before the clamp: 255
    // gives 2040, 256 gives 2048 and so 2047, while 4096 wraps to -32768 and ends as 0.
    const fill_case cases[] = {
        {fill_alpha_mb_dct_u8_dc11, false, 1024, 128}, {fill_alpha_mb_dct_u8_dc11, false, 2047, 255},
        {fill_alpha_mb_dct_u8_dc11, false, 2048, 255}, {fill_alpha_mb_dct_u8_dc11, false, 8, 1},
        {fill_alpha_mb_dct_u8_dc11, false, 7, 0},      {fill_alpha_mb_dct_u8_dc11, false, -1, 0},
        {fill_alpha_mb_dct_u8_dc8, false, 300, 255},   {fill_alpha_mb_dct_u8_dc8, false, -5, 0},
        {fill_alpha_mb_dct_u11_dc11, true, 2100, 2047}, {fill_alpha_mb_dct_u11_dc11, true, -3, 0},
        {fill_alpha_mb_dct_u11_dc8, true, 128, 1024},  {fill_alpha_mb_dct_u11_dc8, true, 255, 2040},
        {fill_alpha_mb_dct_u11_dc8, true, 256, 2047},  {fill_alpha_mb_dct_u11_dc8, true, 4096, 0},
    };
    for (const fill_case& t : cases) {
        auto k = std::make_unique<kernel_context>();
        *k = kernel_context{};
        // The 0x5A pattern shows which bytes a fill leaves alone.
        k->alpha_buffer.fill(0x5A);
        // Predictors are kept unsigned, so -1 is held as 0xFFFF and the fill has to read it as
        // signed to reach 0.
        k->dc_predictors[3] = std::uint16_t(t.p);
        t.fill(*k);
        EXPECT_EQ(k->dc_predictors[3], std::uint16_t(t.p));
        for (int block = 0; block < 4; ++block)
            for (int i = 0; i < 128; ++i) {
                const std::uint8_t got = k->alpha_buffer[std::size_t(128 * block + i)];
                if (t.wide) {
                    // Odd bytes are the high halves: 2047 is stored as 0xFF, 0x07.
                    const unsigned v = i % 2 ? t.value >> 8 : t.value & 0xFF;
                    ASSERT_EQ(got, v) << t.p << " byte " << i;
                } else {
                    // Bytes 16 to 31 of every 32 hold no sample and stay.
                    ASSERT_EQ(got, (i % 32) < 16 ? t.value : 0x5Au) << t.p << " byte " << i;
                }
            }
        // The selector must return the same function for the scale and DC precision that the
        // case's fill stands for.
        EXPECT_EQ(dct_alpha_fill(t.wide, t.fill == fill_alpha_mb_dct_u8_dc11 || t.fill == fill_alpha_mb_dct_u11_dc11), t.fill);
    }
}

TEST(AlphaWriters, RunsFillRepeatsTheRunningRowAndAFlatMacroblockWritesIt)
{
    auto k = std::make_unique<kernel_context>();
    *k = kernel_context{};
    // Sixteen distinct values up to 153 fit a byte and expose a shifted column.
    for (int x = 0; x < 16; ++x) k->alpha_row[std::size_t(x)] = std::uint8_t(10 * x + 3);
    fill_alpha_mb_runs(*k);
    std::vector<std::uint8_t> plane(16 * 16, 0);
    k->alpha_plane = plane.data();
    k->alpha_stride = 16;
    // With 5 pixels left, columns 5 to 15 must keep the plane's initial zeros in all 16 lines.
    k->mb_width_left = 5;
    write_alpha_mb_runs_8_edge(*k);
    for (int n = 0; n < 16; ++n)
        for (int x = 0; x < 16; ++x) ASSERT_EQ(plane[std::size_t(16 * n + x)], x < 5 ? 10 * x + 3 : 0) << n << "," << x;
    EXPECT_EQ(k->alpha_plane, plane.data() + 16);
}

TEST(AlphaWriters, NamedEntriesAreTheTablesWriters)
{
    // Arguments are source, wide, edge, rows. Cases with just one of edge and rows set would show
    // the two being swapped.
    EXPECT_EQ(alpha_writer(alpha_source::opaque, false, false, false), write_alpha_mb_opaque_8);
    EXPECT_EQ(alpha_writer(alpha_source::runs, true, true, false), write_alpha_mb_runs_16_edge);
    EXPECT_EQ(alpha_writer(alpha_source::dct, false, false, true), write_alpha_mb_dct_8_rows);
    EXPECT_EQ(alpha_writer(alpha_source::dct, true, true, true), write_alpha_mb_dct_16_edge_rows);
}

}  // namespace
}  // namespace vantrel
