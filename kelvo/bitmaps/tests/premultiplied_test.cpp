/*
 * Checks that colours blended over black or white are turned back into straight ones. The cases
 * pin the reciprocal table, then the guess at how a bitmap was blended, then undo, which scales by
 * that table and relies on the guess when no type is passed. Small hand-filled bitmaps are
 * compared channel by channel.
 */
#include "kelvo/bitmaps/premultiplied.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

namespace Kelvo::Bitmaps::premultiplied {
namespace {

std::array<int, 4> of(const pixel_bgra_u8& p) { return {p.b, p.g, p.r, p.a}; }

TEST(Premultiplied, ReciprocalTable)
{
    const std::int32_t* t = reciprocal_table();
    EXPECT_EQ(t[255], 65536);
    EXPECT_EQ(t[128], 130560);
    EXPECT_EQ(t[1], 16711680);
    // Each entry is 255 * 65536 / a rounded to nearest, so (c * t[a]) >> 16 gives c * 255 / a
    // without a division.
    for (int a = 1; a < 256; ++a) EXPECT_EQ(t[a], static_cast<std::int32_t>(std::floor(16711680.0 / a + 0.5))) << a;
}

TEST(Premultiplied, GuessFromFirstTransparentPixel)
{
    struct row {
        pixel_bgra_u8 first_clear;
        e_premult_type expected;
    };
    for (const row& r : {row{{255, 255, 255, 0}, over_white}, row{{128, 128, 127, 0}, over_white},
                         row{{127, 128, 127, 0}, over_black}, row{{0, 0, 0, 0}, over_black},
                         row{{10, 10, 10, 1}, straight}}) {
        bitmap<pixel_bgra_u8> img(3, 2, 0, 0);
        img = pixel_bgra_u8{255, 255, 255, 200};
        // The channel sums 383 and 382 of the second and third rows straddle 382.5, half of 765,
        // and must give different answers.
        img(1, 1) = r.first_clear;
        img(2, 1) = {0, 0, 0, 0};  // later transparent pixels do not count
        // Left at alpha 0, this pixel would be the first transparent one and the guess would no
        // longer be straight.
        if (r.expected == straight) img(2, 1).a = 5;
        EXPECT_EQ(guess(img), r.expected);
    }
    EXPECT_EQ(guess(bitmap<pixel_bgra_u8>()), straight);
}

TEST(Premultiplied, UndoInPlaceAndIntoTarget)
{
    bitmap<pixel_bgra_u8> img(4, 1, 0, 0);
    img(0, 0) = {64, 64, 64, 128};
    img(1, 0) = {1, 2, 3, 0};
    img(2, 0) = {9, 8, 7, 255};
    img(3, 0) = {255, 255, 255, 1};
    undo(img, over_black);
    // 64 * 130560 >> 16 is 127.5 cut down to 127.
    EXPECT_EQ(of(img(0, 0)), (std::array<int, 4>{127, 127, 127, 128}));
    EXPECT_EQ(of(img(1, 0)), (std::array<int, 4>{1, 2, 3, 0}));
    EXPECT_EQ(of(img(2, 0)), (std::array<int, 4>{9, 8, 7, 255}));
    EXPECT_EQ(img(3, 0).b, 65025 & 255);  // only the low 8 bits are kept

    bitmap<pixel_bgra_u8> white(1, 1, 0, 0), out(1, 1, 0, 0);
    white(0, 0) = {191, 191, 191, 128};  // 128 straight over white
    out(0, 0) = {0, 0, 0, 0};
    undo(out, white, over_white);
    EXPECT_EQ(of(out(0, 0)), (std::array<int, 4>{(130560 * (191 + 128 - 255)) >> 16, 127, 127, 128}));

    bitmap<pixel_bgra_u8> src(2, 2, 0, 0), copy;
    src = pixel_bgra_u8{5, 6, 7, 8};
    undo(copy, src);  // no transparent pixel: straight, copied
    ASSERT_EQ(copy.xres(), 2);
    // Two 4-byte pixels need 8 bytes, but the rows undo allocates are padded to 16.
    EXPECT_EQ(copy.stride_in_bytes(), 16);
    EXPECT_EQ(of(copy(1, 1)), (std::array<int, 4>{5, 6, 7, 8}));

    // A smaller target takes only what it has room for.
    bitmap<pixel_bgra_u8> small(1, 1, 0, 0);
    undo(small, src, over_black);
    EXPECT_EQ(small(0, 0).a, 8);
}

}  // namespace
}  // namespace Kelvo::Bitmaps::premultiplied
