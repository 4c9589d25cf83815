/*
 * Checks convert_line between BGR or grey pixels and 4:2:2 pairs, in which two neighbouring pixels
 * keep their own luma and share one cb and one cr. Tables pin exact bytes for known colours in
 * both directions. The last test sends one line from BGR to pairs and those pairs back to BGRA and
 * luma, comparing the results with conversions of a single pair or pixel. Arrays longer than the
 * line hold marker values that show where writing stops.
 */
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "kelvo/bitmaps/convert_line.h"

namespace Kelvo::Bitmaps {
namespace {

using bytes4 = std::array<int, 4>;
// The bytes come out in the order cb, y0, cr, y1, so indices 1 and 3 of an expected pair are the
// two lumas.
bytes4 of(const pixel_ycbcr_u8& p) { return {p.cb, p.y0, p.cr, p.y1}; }
bytes4 of(const pixel_bgra_u8& p) { return {p.b, p.g, p.r, p.a}; }

TEST(ConvertLine422, BgrToPairsColourExamples)
{
    struct row {
        pixel_bgr_u8 a, b;
        bytes4 pair;
    };
    // The last row mixes red and blue: each pixel keeps its own luma, 82 and 41, while cb is (90 +
    // 240) / 2 = 165 and cr is (240 + 110) / 2 = 175.
    for (const row& r : {row{{0, 0, 0}, {0, 0, 0}, {128, 16, 128, 16}},
                         row{{255, 255, 255}, {255, 255, 255}, {128, 235, 128, 235}},
                         row{{0, 0, 255}, {0, 0, 255}, {90, 82, 240, 82}},
                         row{{0, 255, 0}, {0, 255, 0}, {54, 145, 34, 145}},
                         row{{255, 0, 0}, {255, 0, 0}, {240, 41, 110, 41}},
                         row{{0, 0, 255}, {255, 0, 0}, {165, 82, 175, 41}}}) {
        const pixel_bgr_u8 line[2] = {r.a, r.b};
        pixel_ycbcr_u8 out{};
        convert_line(line, &out, 2);
        EXPECT_EQ(of(out), r.pair);
        const pixel_bgra_u8 with_alpha[2] = {{r.a.b, r.a.g, r.a.r, 7}, {r.b.b, r.b.g, r.b.r, 200}};
        pixel_ycbcr_u8 out_a{};
        convert_line(with_alpha, &out_a, 2);
        EXPECT_EQ(of(out_a), r.pair);
        pixel_y_u8 luma[2];
        convert_line(line, luma, 2);
        EXPECT_EQ(luma[0].y, r.pair[1]);
        EXPECT_EQ(luma[1].y, r.pair[3]);
    }
}

TEST(ConvertLine422, PairsToRgbColourExamples)
{
    struct row {
        int y, cb, cr;
        int b, g, r;
    };
    // Expected bytes are exact, so white at y 235 gives 254, not 255, and y 126 gives (126 - 16) *
    // 255 / 219, about 128.
    for (const row& x : {row{235, 128, 128, 254, 254, 254}, row{16, 128, 128, 0, 0, 0}, row{126, 128, 128, 128, 128, 128},
                         row{81, 90, 240, 0, 0, 254}, row{145, 54, 34, 0, 255, 0}, row{41, 240, 110, 255, 0, 0}}) {
        const pixel_ycbcr_u8 pair{std::uint8_t(x.cb), std::uint8_t(x.y), std::uint8_t(x.cr), std::uint8_t(x.y)};
        pixel_bgra_u8 bgra[2];
        convert_line(&pair, bgra, 2);
        EXPECT_EQ(of(bgra[1]), (bytes4{x.b, x.g, x.r, 255})) << x.y << "," << x.cb << "," << x.cr;
        pixel_bgr_u8 bgr[2];
        convert_line(&pair, bgr, 2);
        EXPECT_EQ((bytes4{bgr[0].b, bgr[0].g, bgr[0].r, 255}), (bytes4{x.b, x.g, x.r, 255}));
    }
}

TEST(ConvertLine422, GreyToBgraExpandsToFullRange)
{
    struct row {
        int y;
        int b, g, r;
    };
    // The channels of one grey may differ by one, as y 22 gives 7, 6, 6, so a check that expects
    // them equal would fail.
    for (const row& x : {row{0, 0, 0, 0}, row{16, 0, 0, 0}, row{17, 1, 1, 1}, row{126, 128, 128, 128},
                         row{235, 254, 254, 254}, row{236, 255, 255, 255}, row{255, 255, 255, 255}, row{22, 7, 6, 6},
                         row{83, 78, 77, 77}, row{144, 149, 148, 149}, row{150, 156, 155, 155},
                         row{205, 220, 219, 220}, row{211, 227, 226, 226}}) {
        const pixel_y_u8 in{std::uint8_t(x.y)};
        pixel_bgra_u8 out{};
        convert_line(&in, &out, 1);
        EXPECT_EQ(of(out), (bytes4{x.b, x.g, x.r, 255})) << x.y;
    }
}

// Odd counts, remainders and counts of zero or less, over every instance.
TEST(ConvertLine422, LineLengthsAndRemainders)
{
    std::vector<pixel_bgr_u8> bgr(17);
    std::vector<pixel_y_u8> grey(17);
    for (int i = 0; i < 17; ++i) {
        bgr[i] = {std::uint8_t(i * 15), std::uint8_t(255 - i * 9), std::uint8_t(i * i)};
        grey[i].y = std::uint8_t(i * 13 + 5);
    }
    for (int count : {-3, 0, 1, 3, 7, 8, 9, 15, 16, 17}) {
        const int n = count < 0 ? 0 : count;
        // Seventeen pixels need nine pairs, so the tenth keeps its marker bytes at the longest
        // count too.
        std::vector<pixel_ycbcr_u8> pairs(10, pixel_ycbcr_u8{1, 2, 3, 4});
        convert_line(bgr.data(), pairs.data(), count);
        for (int k = 0; k < 10; ++k) {
            if (2 * k >= n) {
                EXPECT_EQ(of(pairs[k]), (bytes4{1, 2, 3, 4})) << "written past the line, count " << count;
                continue;
            }
            // The same pair converted on its own: results do not depend on position.
            pixel_ycbcr_u8 alone{};
            // With count 7 the pair k = 3 holds pixel 6 alone, so it is compared with a one-pixel
            // conversion, whose luma fills both y0 and y1.
            const int in_pair = 2 * k + 1 < n ? 2 : 1;
            convert_line(&bgr[2 * k], &alone, in_pair);
            EXPECT_EQ(of(pairs[k]), of(alone));
            if (in_pair == 1) {
                EXPECT_EQ(alone.y0, alone.y1);
            }
        }

        std::vector<pixel_bgra_u8> back(18, pixel_bgra_u8{9, 9, 9, 9});
        convert_line(pairs.data(), back.data(), count);
        for (int i = 0; i < 18; ++i) {
            if (i >= n) {
                EXPECT_EQ(of(back[i]), (bytes4{9, 9, 9, 9}));
                continue;
            }
            const pixel_ycbcr_u8 p = pairs[i / 2];
            // The wanted luma moves to y0 because a count of 1 reads the first half of a pair;
            // pixel 5, for example, takes y1 of pairs[2].
            const pixel_ycbcr_u8 single{p.cb, (i & 1) ? p.y1 : p.y0, p.cr, 0};
            pixel_bgra_u8 one{};
            convert_line(&single, &one, 1);
            EXPECT_EQ(of(back[i]), of(one));
        }

        std::vector<pixel_y_u8> luma(18, pixel_y_u8{7});
        convert_line(pairs.data(), luma.data(), count);
        for (int i = 0; i < 18; ++i) EXPECT_EQ(luma[i].y, i < n ? ((i & 1) ? pairs[i / 2].y1 : pairs[i / 2].y0) : 7);

        std::vector<pixel_ycbcr_u8> grey_pairs(10, pixel_ycbcr_u8{1, 2, 3, 4});
        convert_line(grey.data(), grey_pairs.data(), count);
        for (int k = 0; k < 10; ++k) {
            if (2 * k >= n) {
                EXPECT_EQ(of(grey_pairs[k]), (bytes4{1, 2, 3, 4}));
                continue;
            }
            // Luma is copied unchanged. With count 3 the pair k = 1 repeats grey[2], which is 2 *
            // 13 + 5 = 31, in y1.
            const int y1 = 2 * k + 1 < n ? grey[2 * k + 1].y : grey[2 * k].y;
            EXPECT_EQ(of(grey_pairs[k]), (bytes4{128, grey[2 * k].y, 128, y1}));
        }
    }
}

}  // namespace
}  // namespace Kelvo::Bitmaps
