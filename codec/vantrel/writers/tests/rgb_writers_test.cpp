// The RGB macroblock writers: the worked values of both matrices, the alpha
// of every source in the fourth byte, and every writer of the table in every
// shape against a plain per-pixel reference of the conversion, with guard
// bytes around what it may store.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "codec/vantrel/writers/alpha_writers.h"
#include "codec/vantrel/writers/flat_writers.h"
#include "codec/vantrel/writers/rgb_writers.h"

namespace vantrel {
namespace {

// Buffers start filled with this byte, and whatever lies outside the expected pixels must still
// hold it afterwards.
constexpr std::uint8_t guard = 0xA5;
constexpr pixel_layout rgb_layouts[] = {layout_bgra, layout_rgba, layout_bgr24, layout_rgb24};
constexpr writer_chroma chromas[] = {writer_chroma::c420, writer_chroma::c422, writer_chroma::c444};
constexpr rgb_alpha alphas[] = {rgb_alpha::opaque, rgb_alpha::runs, rgb_alpha::dct};

int pixel_bytes(pixel_layout l) { return l == layout_bgra || l == layout_rgba ? 4 : 3; }

struct rgba {
    int r, g, b, a;
};

// The conversion written out per pixel from the matrix in the context.
int channel_of(const kernel_context& k, int row, int x, int y, int cb, int cr)
{
    // Rows 0, 1 and 2 give R, G and B. A row holds two copies of four coefficients, for Y, the
    // constant offset, Cb and Cr; even pixels use the first copy and odd pixels the second.
    const auto& m = k.ycbcr_to_rgb_matrix[row];
    const int o = 4 * (x & 1);
    // For B under BT.601 with Y and Cb at 1024: 298 * 1024 - 2216 * 255 + 517 * 1024 = 269480, and
    // the shift by 11 gives 131.
    const std::int64_t s = std::int64_t(m[o]) * y + std::int64_t(m[o + 1]) * k.ycbcr_to_rgb_offset_unit[x & 7] +
                           std::int64_t(m[o + 2]) * cb + std::int64_t(m[o + 3]) * cr;
    // The shift drops the fraction without rounding to nearest, so the writers have to truncate in
    // the same way to match.
    const std::int64_t v = s >> 11;
    return v < 0 ? 0 : v > 255 ? 255 : int(v);
}

// Here n is the line and x the column inside the macroblock, both 0 to 15. The blocks are read as
// 64 samples in raster order.
rgba reference_pixel(const kernel_context& k, writer_chroma c, rgb_alpha a, int n, int x)
{
    const int y = k.blocks[(x < 8 ? 0 : 2) + (n < 8 ? 0 : 1)][8 * (n % 8) + x % 8];
    int cb, cr;
    if (c == writer_chroma::c420) {
        cb = k.blocks[4][8 * (n / 2) + x / 2];
        cr = k.blocks[6][8 * (n / 2) + x / 2];
    } else if (c == writer_chroma::c422) {
        cb = k.blocks[4 + n / 8][8 * (n % 8) + x / 2];
        cr = k.blocks[6 + n / 8][8 * (n % 8) + x / 2];
    } else {
        // The right half lies four blocks further on, since blocks 6 and 7 already hold Cr: q is
        // 0, 1, 4 or 5, giving Cb blocks 4, 5, 8, 9 and Cr blocks 6, 7, 10, 11.
        const int q = (n / 8) + (x < 8 ? 0 : 4);
        cb = k.blocks[4 + q][8 * (n % 8) + x % 8];
        cr = k.blocks[6 + q][8 * (n % 8) + x % 8];
    }
    int alpha = 255;
    // Run alpha is one byte per pixel in raster order over the macroblock.
    if (a == rgb_alpha::runs) alpha = k.alpha_buffer[16 * n + x];
    if (a == rgb_alpha::dct) {
        std::int16_t w;
        std::memcpy(&w, k.alpha_buffer.data() + 128 * (n / 8) + 256 * (x / 8) + 16 * (n % 8) + 2 * (x % 8), 2);
        const int v = w >> 3;
        alpha = v < 0 ? 0 : v > 255 ? 255 : v;
    }
    return {channel_of(k, 0, x, y, cb, cr), channel_of(k, 1, x, y, cb, cr), channel_of(k, 2, x, y, cb, cr), alpha};
}

void put_pixel(std::uint8_t* p, pixel_layout l, const rgba& v)
{
    const bool blue_first = l == layout_bgra || l == layout_bgr24;
    p[0] = std::uint8_t(blue_first ? v.b : v.r);
    p[1] = std::uint8_t(v.g);
    p[2] = std::uint8_t(blue_first ? v.r : v.b);
    // A 24-bit pixel has no fourth byte, and writing one here would overwrite the next pixel's
    // first byte.
    if (pixel_bytes(l) == 4) p[3] = std::uint8_t(v.a);
}

void fill_flat(kernel_context& k, std::int16_t y, std::int16_t cb, std::int16_t cr)
{
    // Luma blocks 0-3, Cb blocks 4, 5, 8, 9 and Cr blocks 6, 7, 10, 11.
    for (int b = 0; b < 4; ++b) k.blocks[b].fill(y);
    // All eight chroma blocks are filled whatever the chroma mode, so one context serves the
    // 4:2:0, 4:2:2 and 4:4:4 writers alike.
    for (int b : {4, 5, 8, 9}) k.blocks[b].fill(cb);
    for (int b : {6, 7, 10, 11}) k.blocks[b].fill(cr);
}

// Runs one writer on a single macroblock in a picture of 16 lines with a
// guard line above and below and 8 guard bytes right of the line.
std::vector<std::uint8_t> run_writer(writer_kernel w, kernel_context& k, pixel_layout l, int stride)
{
    std::vector<std::uint8_t> picture(std::size_t(stride) * 18, guard);
    // The macroblock starts on the second of the 18 lines, so line n of it is at stride * (n + 1)
    // in the returned bytes.
    k.plane0 = picture.data() + stride;
    k.stride0 = stride;
    std::uint8_t* start = k.plane0;
    w(k);
    // The pointer moves by 16 whole pixels even when the width or the line count lets the writer
    // store fewer or none.
    EXPECT_EQ(k.plane0, start + 16 * pixel_bytes(l));
    return picture;
}

TEST(RgbWriters, FlatMacroblocksGiveTheTablesOfBothMatrices)
{
    // Expected bytes are listed as B, G, R. The rows with 32767 and -32768 lie far outside the
    // 11-bit range and check that the sums clamp instead of wrapping.
    struct row {
        std::int16_t y, cb, cr;
        std::array<int, 3> bt601, bt709;  // B, G, R
    } rows[] = {
        {1024, 1024, 1024, {131, 131, 131}, {132, 130, 131}}, {128, 1024, 1024, {1, 1, 0}, {1, 0, 1}},
        {1880, 1024, 1024, {255, 255, 255}, {255, 255, 255}}, {0, 0, 0, {0, 135, 0}, {0, 76, 0}},
        {2047, 2047, 2047, {255, 127, 255}, {255, 184, 255}}, {648, 720, 1920, {0, 0, 255}, {0, 24, 255}},
        {504, 816, 1920, {3, 0, 234}, {1, 1, 255}},           {1160, 432, 272, {1, 255, 0}, {0, 216, 0}},
        {328, 1920, 880, {255, 1, 1}, {255, 15, 0}},          {32767, 32767, 32767, {255, 7, 255}, {255, 255, 255}},
        {-32768, -32768, -32768, {0, 255, 0}, {0, 0, 0}},     {128, 720, 1920, {0, 0, 179}, {0, 0, 201}},
        {960, 800, 1280, {65, 107, 173}, {63, 110, 179}},     {1200, 640, 1600, {60, 117, 255}, {56, 128, 255}},
    };
    for (const row& r : rows)
        for (const bool bt709 : {false, true})
            for (const writer_chroma c : chromas)
                for (const pixel_layout l : rgb_layouts) {
                    kernel_context k{};
                    if (bt709) set_ycbcr_to_rgb_bt709(k);
                    else set_ycbcr_to_rgb_bt601(k);
                    fill_flat(k, r.y, r.cb, r.cr);
                    const int bytes = pixel_bytes(l), stride = 16 * bytes + 8;
                    // The shape for whole macroblocks is used, with edge and rows false, so
                    // mb_width_left and mb_rows are not set in this test.
                    const auto picture = run_writer(rgb_writer(c, rgb_alpha::opaque, l, false, false), k, l, stride);
                    const auto& e = bt709 ? r.bt709 : r.bt601;
                    // The table's order is the byte order of the blue-first layouts; for the
                    // others its ends are swapped.
                    const bool blue_first = l == layout_bgra || l == layout_bgr24;
                    for (int n = 0; n < 16; ++n)
                        for (int x = 0; x < 16; ++x) {
                            const std::uint8_t* p = picture.data() + stride * (n + 1) + bytes * x;
                            ASSERT_EQ(p[0], blue_first ? e[0] : e[2]) << r.y << " " << bt709 << " " << int(l);
                            ASSERT_EQ(p[1], e[1]);
                            ASSERT_EQ(p[2], blue_first ? e[2] : e[0]);
                            if (bytes == 4) {
                                ASSERT_EQ(p[3], 255);
                            }
                        }
                }
}

TEST(RgbWriters, MatricesAndTheirOffsetUnit)
{
    kernel_context k{};
    set_ycbcr_to_rgb_bt709(k);
    EXPECT_EQ(k.ycbcr_to_rgb_matrix[2][0], 299);
    // Index 4 is the luma coefficient of the odd pixels, which must equal that of the even ones or
    // neighbouring columns would differ in brightness.
    EXPECT_EQ(k.ycbcr_to_rgb_matrix[2][4], 299);
    set_ycbcr_to_rgb_bt601(k);
    // This is the B row: it has no Cr term, and both halves are the same.
    const std::array<std::int16_t, 8> b601{298, -2216, 517, 0, 298, -2216, 517, 0};
    EXPECT_EQ(k.ycbcr_to_rgb_matrix[2], b601);
    // The offset coefficient is multiplied by 255, so -2216 stands for -565080, a constant too
    // large for a 16-bit coefficient alone.
    for (const std::int16_t u : k.ycbcr_to_rgb_offset_unit) EXPECT_EQ(u, 255);
}

TEST(RgbWriters, AlphaReachesTheFourthByteOfItsOwnPixel)
{
    for (const pixel_layout l : {layout_bgra, layout_rgba})
        for (const writer_chroma c : chromas) {
            kernel_context k{};
            set_ycbcr_to_rgb_bt601(k);
            fill_flat(k, 960, 800, 1280);
            // Every pixel gets a different alpha, so a value stored at the wrong position cannot
            // pass unnoticed.
            for (int i = 0; i < 256; ++i) k.alpha_buffer[i] = std::uint8_t(i);  // pixel (x, y): 16y + x
            const auto picture = run_writer(rgb_writer(c, rgb_alpha::runs, l, false, false), k, l, 72);
            // The positions include both sides of the 8 x 8 block boundaries, where a writer that
            // assembles its lines from halves could mix them up: (7, 8) must give 16 * 8 + 7 =
            // 135.
            const struct {
                int x, y, a;
            } cases[] = {{0, 0, 0}, {8, 0, 8}, {3, 5, 83}, {7, 8, 135}, {15, 15, 255}};
            for (const auto& e : cases) {
                const std::uint8_t* p = picture.data() + 72 * (e.y + 1) + 4 * e.x;
                // B, G, R of 960, 800, 1280 under BT.601 are 65, 107, 173. For B, 298 * 960 -
                // 565080 + 517 * 800 = 134600, and the shift by 11 gives 65.
                EXPECT_EQ(p[0], l == layout_bgra ? 65 : 173);
                EXPECT_EQ(p[1], 107);
                EXPECT_EQ(p[2], l == layout_bgra ? 173 : 65);
                EXPECT_EQ(p[3], e.a);
            }
        }
}

TEST(RgbWriters, DctAlphaSamplesShiftByThreeAndClamp)
{
    const struct {
        std::int16_t sample;
        int alpha;
    } cases[] = {{-8, 0}, {-32768, 0}, {0, 0}, {7, 0}, {8, 1}, {1024, 128}, {2039, 254}, {2040, 255}, {2047, 255}, {2048, 255}, {32767, 255}};
    // The values surround each limit: 7 still gives 0 and 8 gives 1, 2039 gives 254 and 2040 gives
    // 255. Negative words must clamp to 0 and not appear as high alpha.
    for (const auto& e : cases) {
        kernel_context k{};
        set_ycbcr_to_rgb_bt601(k);
        fill_flat(k, 1880, 1024, 1024);
        // The same word fills all 512 bytes, so the order of the alpha blocks does not matter
        // here.
        for (int i = 0; i < 256; ++i) std::memcpy(k.alpha_buffer.data() + 2 * i, &e.sample, 2);
        const auto picture = run_writer(write_mb_444b_bgra, k, layout_bgra, 64);
        for (int n = 0; n < 16; ++n)
            for (int x = 0; x < 16; ++x) ASSERT_EQ(picture[64 * (n + 1) + 4 * x + 3], e.alpha) << e.sample;
    }
}

// Every writer of the table, every width left and strip height from 0 to
// 16 (and past both ends), against the reference: exactly the pixels
// inside are stored, every other byte keeps its guard.
TEST(RgbWriters, EveryWriterStoresExactlyItsPixels)
{
    std::mt19937 random(26);
    kernel_context k{};
    for (const bool bt709 : {false, true})
        for (const writer_chroma c : chromas)
            for (const rgb_alpha a : alphas)
                for (const pixel_layout l : rgb_layouts) {
                    if (bt709) set_ycbcr_to_rgb_bt709(k);
                    else set_ycbcr_to_rgb_bt601(k);
                    // Mostly in range, sometimes far outside it.
                    for (auto& block : k.blocks)
                        for (auto& s : block)
                            s = std::int16_t(random() % 8 == 0 ? int(random() % 65536) - 32768 : int(random() % 2048));
                    // For the DCT mode these bytes are read in pairs as signed words, so negative
                    // and overlarge alpha occur as well.
                    for (auto& b : k.alpha_buffer) b = std::uint8_t(random());
                    const int bytes = pixel_bytes(l), stride = 16 * bytes + 8;
                    for (int shape = 0; shape < 4; ++shape) {
                        // Bit 0 of the shape selects the writer that honours the width left, and
                        // bit 1 the one that honours the line count.
                        const bool edge = shape & 1, rows = shape & 2;
                        const writer_kernel w = rgb_writer(c, a, l, edge, rows);
                        ASSERT_NE(w, nullptr);
                        for (int width = -1; width <= 17; ++width)
                            for (int height = -1; height <= 17; ++height) {
                                // A writer without the edge or rows form assumes a full 16 in that
                                // direction, so other sizes are skipped for it. The plain shape
                                // runs once, the one-sided shapes 19 times each and the combined
                                // shape 361 times.
                                if ((!edge && width != 16) || (!rows && height != 16)) continue;
                                // The loop value -1 stands for a negative field, -16 pixels or -3
                                // lines, for which nothing may be stored. The value 17 means more
                                // is left than one macroblock covers, and still only 16 are
                                // stored.
                                k.mb_width_left = std::int16_t(width == -1 ? -16 : width);
                                k.mb_rows = std::int16_t(height == -1 ? -3 : height);
                                const kernel_context before = k;
                                const auto picture = run_writer(w, k, l, stride);
                                std::vector<std::uint8_t> expected(picture.size(), guard);
                                const int px = std::clamp(width, 0, 16), lines = std::clamp(height, 0, 16);
                                // Only pixels inside the clamped size are placed over the guard
                                // bytes, so comparing the whole buffer finds missing and stray
                                // stores at once.
                                for (int n = 0; n < lines; ++n)
                                    for (int x = 0; x < px; ++x)
                                        put_pixel(expected.data() + stride * (n + 1) + bytes * x, l,
                                                  reference_pixel(k, c, a, n, x));
                                ASSERT_EQ(picture, expected)
                                    << "chroma " << int(c) << " alpha " << int(a) << " layout " << int(l) << " shape "
                                    << shape << " " << width << " x " << height << " bt709 " << bt709;
                                EXPECT_EQ(std::memcmp(&before.blocks, &k.blocks, sizeof k.blocks), 0);
                                // A macroblock writer leaves the width to its caller, unlike the
                                // flat runs, which count it down themselves.
                                EXPECT_EQ(k.mb_width_left, before.mb_width_left);
                            }
                    }
                }
}

TEST(RgbWriters, TwentyFourBitAlphaSetsStoreTheOpaqueBytesAndNegativeStridesGoUp)
{
    kernel_context k{};
    set_ycbcr_to_rgb_bt709(k);
    std::mt19937 random(7);
    for (auto& block : k.blocks)
        for (auto& s : block) s = std::int16_t(random() % 2048);
    for (auto& b : k.alpha_buffer) b = std::uint8_t(random());
    const auto plain = run_writer(write_mb_420_rgb24, k, layout_rgb24, 56);
    // The alpha buffer holds random bytes, so equal pictures show that the run and DCT alpha sets
    // ignore it when a pixel has no fourth byte.
    EXPECT_EQ(run_writer(write_mb_420a_rgb24, k, layout_rgb24, 56), plain);
    EXPECT_EQ(run_writer(write_mb_420b_rgb24, k, layout_rgb24, 56), plain);
    // Bottom-up: line n lies n strides before the first.
    std::vector<std::uint8_t> up(56 * 18, guard);
    k.plane0 = up.data() + 56 * 16;
    k.stride0 = -56;
    write_mb_420_rgb24(k);
    // All 56 bytes of a row are compared, 48 of pixels and 8 of guard, so a store past the right
    // edge is found here too.
    for (int n = 0; n < 16; ++n)
        EXPECT_EQ(std::memcmp(up.data() + 56 * (16 - n), plain.data() + 56 * (n + 1), 56), 0) << n;
}

// A run of flat macroblocks stores what coded macroblocks whose blocks carry
// only the predictors' DC store, with the mode's alpha in the fourth byte or
// on the plane beside a 24-bit picture, and keeps the run's limits.
TEST(RgbFlatWriters, FlatRunsStoreTheDcOnlyMacroblockAndTheModesAlpha)
{
    // The plane flag marks a 24-bit picture whose alpha goes to a separate plane; otherwise alpha
    // is the pixel's fourth byte.
    struct mode {
        const char* name;
        rgb_alpha alpha;
        pixel_layout layout;
        bool plane;
    } modes[] = {{"opaque bgra", rgb_alpha::opaque, layout_bgra, false},
                 {"runs rgba", rgb_alpha::runs, layout_rgba, false},
                 {"dct bgra", rgb_alpha::dct, layout_bgra, false},
                 {"opaque bgr24 + plane", rgb_alpha::opaque, layout_bgr24, true},
                 {"runs rgb24 + plane", rgb_alpha::runs, layout_rgb24, true},
                 {"dct bgr24 + plane", rgb_alpha::dct, layout_bgr24, true}};
    for (const mode& m : modes)
        for (const bool dc11 : {true, false})
            for (const int width : {40, 32, 7}) {
                SCOPED_TRACE(std::string(m.name) + (dc11 ? " dc11 " : " dc8 ") + std::to_string(width));
                // The line has room for 48 pixels because a width of 40 touches three macroblocks,
                // and the pixels from 40 to 47 must keep their guard bytes.
                const int bytes = pixel_bytes(m.layout), stride = 48 * bytes + 8;
                kernel_context k{};
                set_ycbcr_to_rgb_bt601(k);
                k.dc_precision = dc11 ? 0 : 1;
                // The 8-bit predictors are exactly an eighth of the 11-bit ones, 120 * 8 = 960 and
                // so on, so both precisions must give the same picture.
                k.dc_predictors = dc11 ? std::array<std::uint16_t, 4>{960, 800, 1280, 1000}
                                       : std::array<std::uint16_t, 4>{120, 100, 160, 125};
                for (int i = 0; i < 16; ++i) k.alpha_row[i] = std::uint8_t(10 * i + 5);
                // 0x33 is 51, which no mode expects as alpha, so a flat run that used these stale
                // bytes would fail.
                k.alpha_buffer.fill(0x33);  // what an earlier macroblock left
                // The flat runs store through ordinary macroblock writers. This picks one for the
                // alpha plane or for the picture; the choice of 4:2:2 does not affect the result,
                // since the chroma is flat.
                const auto edge_mb = [&](bool edge, bool wide_alpha) {
                    return wide_alpha ? alpha_writer(m.alpha == rgb_alpha::opaque ? alpha_source::opaque
                                                     : m.alpha == rgb_alpha::runs ? alpha_source::runs
                                                                                  : alpha_source::dct_words,
                                                     false, edge, false)
                                      : rgb_writer(writer_chroma::c422, m.alpha, m.layout, edge, false);
                };
                const writer_kernel nop = [](kernel_context&) {};
                // The slots are in order the full and edge picture writers, the full and edge
                // alpha plane writers, and the fill that spreads the alpha row. Unused plane slots
                // get a function that does nothing, while the fill is null outside the runs mode.
                k.rgb_flat_writers = {edge_mb(false, false), edge_mb(true, false), m.plane ? edge_mb(false, true) : nop,
                                      m.plane ? edge_mb(true, true) : nop,
                                      m.alpha == rgb_alpha::runs ? fill_alpha_mb_runs : nullptr};
                std::vector<std::uint8_t> picture(std::size_t(stride) * 16, guard), alpha(56 * 16, guard);
                k.plane0 = picture.data();
                k.stride0 = stride;
                k.alpha_plane = m.plane ? alpha.data() : nullptr;
                k.alpha_stride = 56;
                k.mb_width_left = std::int16_t(width);
                (m.alpha == rgb_alpha::dct ? write_flat_mb_rgb_alpha_dct : write_flat_mb_rgb)(k, 31);
                // The count of 31 exceeds each row, so the width ends the run: 40 gives three
                // macroblocks and leaves -8, 32 gives two and leaves 0, and 7 gives one and leaves
                // -9.
                const int macroblocks = (width + 15) / 16;
                EXPECT_EQ(k.mb_width_left, width - 16 * macroblocks);
                EXPECT_EQ(k.plane0, picture.data() + 16 * bytes * macroblocks);
                if (m.plane) {
                    EXPECT_EQ(k.alpha_plane, alpha.data() + 16 * macroblocks);
                }
                // B, G, R of 960, 800, 1280 under BT.601; alpha of the mode.
                const int a = m.alpha == rgb_alpha::opaque ? 255 : m.alpha == rgb_alpha::runs ? -1 : 125;
                for (int n = 0; n < 16; ++n)
                    for (int x = 0; x < 48; ++x) {
                        const std::uint8_t* p = picture.data() + stride * n + bytes * x;
                        const bool inside = x < width;
                        const bool blue_first = m.layout == layout_bgra || m.layout == layout_bgr24;
                        ASSERT_EQ(p[0], inside ? (blue_first ? 65 : 173) : guard) << n << " " << x;
                        ASSERT_EQ(p[1], inside ? 107 : guard);
                        // The 16 alpha values start again in each macroblock, so column 18 has the
                        // alpha of column 2, which is 25.
                        const int pixel_alpha = a < 0 ? 10 * (x % 16) + 5 : a;
                        if (bytes == 4) {
                            ASSERT_EQ(p[3], inside ? pixel_alpha : guard) << n << " " << x;
                        }
                        if (m.plane && x < 56) {
                            ASSERT_EQ(alpha[56 * n + x], inside ? pixel_alpha : guard) << n << " " << x;
                        }
                    }
                // Nothing is left of the row: a further run changes nothing.
                const kernel_context after = k;
                // The width is already zero or negative, so the run has to return before it moves
                // a pointer or counts the width down further.
                write_flat_mb_rgb(k, 3);
                EXPECT_EQ(k.plane0, after.plane0);
                EXPECT_EQ(k.mb_width_left, after.mb_width_left);
            }
}

}  // namespace
}  // namespace vantrel
