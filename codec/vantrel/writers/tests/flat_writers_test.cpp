// The flat macroblock writers: whole pictures of skipped runs against a
// per-pixel reference of the flat colour, the predictor conversions, and the
// run loop's bookkeeping at the row's end.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>

#include "codec/vantrel/writers/flat_writers.h"
#include "codec/vantrel/writers/tests/writer_pictures.h"

namespace vantrel {
namespace {

using test::guarded_plane;

// layout_p216 is the one entry stored as 16-bit words, and the tests' wide flag singles it out.
// RGB layouts are absent because flat_writer has no entry for layout_bgra, as the last test
// checks.
constexpr pixel_layout layouts[] = {layout_uyvy, layout_yuy2, layout_nv12, layout_nv16, layout_nv24, layout_p216};
constexpr flat_alpha_mode alphas[] = {flat_alpha_mode::none, flat_alpha_mode::opaque_alpha, flat_alpha_mode::alpha_runs,
                                      flat_alpha_mode::alpha_dct};

// C++ division truncates towards zero, so negatives are biased by 7 to round down as an arithmetic
// shift would: -1 gives -1, -8 gives -1 and -9 gives -2.
int floor_eighth(int p) { return p >= 0 ? p / 8 : -((-p + 7) / 8); }
int clamp(int v, int hi) { return v < 0 ? 0 : v > hi ? hi : v; }
// The flat sample of predictor p: a byte, or the 11-bit value of a P216 word.
unsigned flat_value(int p, bool wide, bool dc11)
{
    // An 11-bit predictor is scaled down by eight, so 1031 becomes 128. An 8-bit one is used as it
    // is and only clamped, so 300 becomes 255.
    if (!wide) return unsigned(clamp(dc11 ? floor_eighth(p) : p, 255));
    // An 8-bit predictor is scaled up by eight in 16 bits before the clamp, and the wrap is part
    // of the expected result: 256 gives 2048 and clamps to 2047, while 4096 gives 32768, which
    // reads as -32768 and clamps to 0.
    const int v = dc11 ? p : std::int16_t(std::uint16_t(p * 8));
    return unsigned(clamp(v, 2047));
}

std::unique_ptr<kernel_context> new_context()
{
    auto k = std::make_unique<kernel_context>();
    *k = kernel_context{};
    return k;
}

TEST(FlatWriters, RunsCoverWholePicturesWithThePredictorColourAndNothingOutside)
{
    // The fixed seed gives the same pictures in every run, so a failure can be repeated.
    std::mt19937 rng(5);
    for (pixel_layout l : layouts)
        for (flat_alpha_mode a : alphas)
            for (bool dc11 : {true, false})
                for (int w : {1, 5, 16, 17, 47, 1920})
                    for (int h : {1, 2, 7, 16, 17, 30}) {
                        const bool wide = l == layout_p216;
                        const int sb = wide ? 2 : 1;
                        test::colour_planes planes(l, w, h, rng);
                        guarded_plane pa;
                        if (a != flat_alpha_mode::none) pa = guarded_plane(h, sb * w, sb * w + 9, rng);
                        auto k = new_context();
                        k->alpha_stride = pa.stride;
                        // Each strip its own colour and running alpha row.
                        std::vector<std::array<int, 4>> preds;
                        std::vector<std::array<std::uint8_t, 16>> rows;
                        // Pictures are written in strips of 16 lines with a shorter last one: 30
                        // lines give strips of 16 and 14, and 17 lines give 16 and 1.
                        for (int strip = 0; 16 * strip < h; ++strip) {
                            const int lines = h - 16 * strip < 16 ? h - 16 * strip : 16;
                            // The plane pointers and the width left are set again for each strip
                            // because the writers move them along the row.
                            planes.place(*k, strip);
                            k->mb_rows = std::int16_t(lines);
                            k->mb_width_left = std::int16_t(w);
                            // Without alpha pa stays default-constructed, and the context then
                            // gets a null alpha plane.
                            k->alpha_plane = pa.lines ? pa.origin() + std::ptrdiff_t(16) * strip * pa.stride : nullptr;
                            std::array<int, 4> pred;
                            for (int i = 0; i < 4; ++i) {
                                // The range is -100 to 2299, so both ends of the clamp are
                                // reached. Negative values are stored as large unsigned words, and
                                // the writers have to read them as signed: -1 must give 0, not the
                                // maximum.
                                pred[std::size_t(i)] = int(rng() % 2400) - 100;
                                k->dc_predictors[std::size_t(i)] = std::uint16_t(pred[std::size_t(i)]);
                            }
                            for (auto& b : k->alpha_row) b = std::uint8_t(rng());
                            preds.push_back(pred);
                            rows.push_back(k->alpha_row);
                            // Only a short strip takes the writer that looks at mb_rows. The loop
                            // below issues runs of 1 to 31 macroblocks until no width is left, so
                            // a row of 1920 pixels, 120 macroblocks, needs at least four runs that
                            // must join without a gap.
                            const flat_mb_kernel writer = flat_writer(l, a, lines < 16, dc11);
                            while (k->mb_width_left > 0) writer(*k, int(1 + rng() % 31));
                            // Several runs of one strip share the alpha row and the predictors, so
                            // a run that changed either would spoil the next one.
                            EXPECT_EQ(k->alpha_row, rows.back());
                            for (int i = 0; i < 4; ++i) EXPECT_EQ(k->dc_predictors[std::size_t(i)], std::uint16_t(pred[std::size_t(i)]));
                        }
                        // The index is held to the last strip, so a line past the end cannot read
                        // outside preds.
                        const auto strip_of = [&](int line) { return std::min<std::size_t>(std::size_t(line / 16), preds.size() - 1); };
                        // The column is ignored because a strip has one colour. Components 0, 1
                        // and 2 index the Y, Cb and Cr predictors, and index 3 is the alpha used
                        // below.
                        planes.expect(w, h, [&](int component, int, int line) {
                            return flat_value(preds[strip_of(line)][std::size_t(component)], wide, dc11);
                        });
                        for (int line = 0; line < h && a != flat_alpha_mode::none; ++line)
                            for (int x = 0; x < w; ++x) {
                                // Run alpha repeats the 16-byte row in every macroblock, and times
                                // 257 doubles the byte into a word, so 0x12 becomes 0x1212 and
                                // 0xFF becomes 0xFFFF. DCT alpha is an 11-bit value, which a word
                                // holds shifted left by 5.
                                const unsigned v = a == flat_alpha_mode::opaque_alpha ? (wide ? 0xFFFF : 0xFF)
                                                   : a == flat_alpha_mode::alpha_runs
                                                       ? rows[strip_of(line)][std::size_t(x % 16)] * (wide ? 257u : 1u)
                                                       : flat_value(preds[strip_of(line)][3], wide, dc11) << (wide ? 5 : 0);
                                if (wide) pa.put16(line, 2 * x, v);
                                else pa.at(line, x) = std::uint8_t(v);
                            }
                        // gtest evaluates the streamed text only when an assertion fails, so the
                        // strings cost nothing on the passing pictures.
                        const auto where = [&] {
                            return std::to_string(int(l)) + " alpha " + std::to_string(int(a)) + " dc11 " + std::to_string(dc11) +
                                   " " + std::to_string(w) + "x" + std::to_string(h);
                        };
                        ASSERT_EQ(planes.p0.first_difference(), -1) << where();
                        ASSERT_EQ(planes.p1.first_difference(), -1) << where();
                        ASSERT_EQ(pa.first_difference(), -1) << where();
                    }
}

TEST(FlatWriters, PredictorConversions)
{
    struct conversion { bool wide, dc11; int p; unsigned value; };
    // The cases sit on the rounding and clamping limits. For bytes 1031 / 8 rounds down to 128 and
    // 1032 gives 129; for words 1031 << 5 is 0x80E0, keeping the low bits that the byte form
    // drops.
    const conversion cases[] = {
        {false, true, 1024, 128}, {false, true, 1031, 128}, {false, true, 1032, 129}, {false, true, 2047, 255},
        {false, true, 2048, 255}, {false, true, 7, 0},      {false, true, -1, 0},     {false, true, 1000, 125},
        {false, false, 128, 128}, {false, false, 300, 255}, {false, false, -5, 0},
        {true, true, 1024, 0x8000}, {true, true, 1031, 0x80E0}, {true, true, 1032, 0x8100}, {true, true, 2047, 0xFFE0},
        {true, true, 2048, 0xFFE0}, {true, true, 1, 0x0020},    {true, true, -1, 0},
        {true, false, 128, 0x8000}, {true, false, 255, 0xFF00}, {true, false, 256, 0xFFE0}, {true, false, 300, 0xFFE0},
        {true, false, -5, 0},       {true, false, 4096, 0},
    };
    for (const conversion& t : cases) {
        auto k = new_context();
        // One line of a macroblock takes at most 32 bytes in either layout, so 64 are enough with
        // mb_rows at 1 and no stride set.
        std::vector<std::uint8_t> y(64), c(64), alpha(64);
        k->plane0 = y.data(), k->plane1 = c.data(), k->alpha_plane = alpha.data();
        k->mb_width_left = 16, k->mb_rows = 1;
        // All four predictors are equal, so luma, chroma and alpha must come out as the same
        // value.
        for (auto& p : k->dc_predictors) p = std::uint16_t(t.p);
        const pixel_layout l = t.wide ? layout_p216 : layout_nv24;
        flat_writer(l, flat_alpha_mode::alpha_dct, true, t.dc11)(*k, 1);
        // A P216 word is read low byte first; the shift binds tighter than the or.
        const auto sample = [&](const std::vector<std::uint8_t>& plane) { return t.wide ? unsigned(plane[0] | plane[1] << 8) : plane[0]; };
        EXPECT_EQ(sample(y), t.value) << t.p << (t.dc11 ? " dc11" : " dc8") << (t.wide ? " P216" : "");
        EXPECT_EQ(sample(c), t.value) << t.p;
        EXPECT_EQ(sample(alpha), t.value) << t.p;
    }
}

TEST(FlatWriters, PackedPairsCarryTheByteOrderOfTheirLayout)
{
    for (pixel_layout l : {layout_uyvy, layout_yuy2}) {
        auto k = new_context();
        std::vector<std::uint8_t> plane(32);
        k->plane0 = plane.data();
        k->mb_width_left = 16, k->mb_rows = 1;
        // Y, Cb and Cr are distinct, so a swapped byte shows. With 8-bit DC they reach the plane
        // unchanged as 0x10, 0x80 and 0xF0.
        k->dc_predictors = {16, 128, 240, 0};
        flat_writer(l, flat_alpha_mode::none, true, false)(*k, 1);
        const std::vector<std::uint8_t> pair = l == layout_uyvy ? std::vector<std::uint8_t>{0x80, 0x10, 0xF0, 0x10}
                                                                : std::vector<std::uint8_t>{0x10, 0x80, 0x10, 0xF0};
        // Sixteen pixels are eight groups of four bytes, each holding two pixels.
        for (int i = 0; i < 8; ++i) EXPECT_EQ(std::vector<std::uint8_t>(plane.begin() + 4 * i, plane.begin() + 4 * i + 4), pair);
    }
}

// The row's end: a run stops after the right-edge macroblock, or at once
// where no pixel is left, whatever the count says.
TEST(FlatWriters, RunsEndAtTheRowsEnd)
{
    struct run { std::int16_t w; int count; int macroblocks; std::int16_t w_after; };
    // The width drops by 16 for each macroblock written, even a partial one: 40 with a count of 31
    // stops after three at -8. With 48 and a count of 2 the count ends the run and 16 pixels
    // remain. A start at 0 or below leaves everything as it was.
    const run cases[] = {{40, 31, 3, -8}, {32, 31, 2, 0}, {32, 2, 2, 0}, {48, 2, 2, 16}, {5, 9, 1, -11}, {0, 5, 0, 0}, {-16, 5, 0, -16}};
    for (const run& t : cases)
        for (pixel_layout l : {layout_uyvy, layout_nv24}) {
            auto k = new_context();
            std::vector<std::uint8_t> p0(32 * 40), p1(32 * 40), pa(16 * 40);
            k->plane0 = p0.data(), k->plane1 = p1.data(), k->alpha_plane = pa.data();
            k->mb_width_left = t.w, k->mb_rows = 16;
            flat_writer(l, flat_alpha_mode::opaque_alpha, false, true)(*k, t.count);
            EXPECT_EQ(k->mb_width_left, t.w_after) << t.w << " " << t.count;
            // A macroblock moves a packed plane by 32 bytes, two per pixel, and a luma plane by
            // 16. NV24 chroma moves by 32, one CbCr pair per pixel.
            EXPECT_EQ(k->plane0, p0.data() + (l == layout_uyvy ? 32 : 16) * t.macroblocks);
            if (l == layout_nv24) { EXPECT_EQ(k->plane1, p1.data() + 32 * t.macroblocks); }
            EXPECT_EQ(k->alpha_plane, pa.data() + 16 * t.macroblocks);
        }
}

TEST(FlatWriters, NamedMembersAreTheTablesWriters)
{
    EXPECT_EQ(flat_writer(layout_uyvy, flat_alpha_mode::alpha_runs, true, true), write_flat_mb_uyvy_alpha_runs_rows_dc11);
    EXPECT_EQ(flat_writer(layout_nv12, flat_alpha_mode::none, false, false), write_flat_mb_nv12_dc8);
    EXPECT_EQ(flat_writer(layout_p216, flat_alpha_mode::alpha_dct, true, false), write_flat_mb_p216_alpha_dct_rows_dc8);
    EXPECT_EQ(flat_writer(layout_nv24, flat_alpha_mode::opaque_alpha, false, true), write_flat_mb_nv24_opaque_alpha_dc11);
    // A layout outside the table gives null instead of some other writer, so a caller must check
    // before calling.
    EXPECT_EQ(flat_writer(layout_bgra, flat_alpha_mode::none, false, true), nullptr);
}

}  // namespace
}  // namespace vantrel
