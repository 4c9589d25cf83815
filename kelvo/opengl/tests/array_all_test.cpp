// The type-erased CPU image: construction, geometry and boxes.
#include "kelvo/opengl/array_all.h"

#include <gtest/gtest.h>

#include <utility>

namespace Kelvo::OpenGL {
namespace {

TEST(ArrayAll, LevelChainsAndSizes) {
    struct row {
        int id, x, y, z, levels, extra;
        int want_levels;
        int level;
        int lx, ly, lz;
        std::uint64_t level_bytes;
    };
    // An asked level count of 0 gives the full chain; a positive one is kept even past it, as 12
    // is for 256 x 256, whose full chain is 9. Zero resolutions count as 1, and the extra bytes
    // stay out of the level size. Id 84 stores 4 x 4 blocks of 8 bytes, so 10 x 6 takes 3 x 2
    // blocks or 48 bytes. A depth of -6 means six faces, so a 1 x 1 level holds 6 * 4 = 24 bytes,
    // while a true depth halves: 64 is 8 at level 3.
    const row rows[] = {
        {69, 256, 256, 1, 0, 5, 9, 8, 1, 1, 1, 4},
        {69, 256, 256, 1, 12, 0, 12, 11, 1, 1, 1, 4},
        {69, 0, 0, 0, 0, 0, 1, 0, 1, 1, 1, 4},
        {84, 0, 0, 0, 0, 0, 1, 0, 1, 1, 1, 8},
        {69, 64, 32, -6, 0, 0, 7, 6, 1, 1, 6, 24},
        {84, 10, 6, 1, 1, 0, 1, 0, 10, 6, 1, 48},
        {7, 8, 8, 64, 0, 0, 7, 3, 1, 1, 8, 24},
        {87, 5, 5, 1, 1, 0, 1, 0, 5, 5, 1, 64},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(::testing::Message() << "id " << r.id << " " << r.x << "x" << r.y << "x" << r.z);
        array_all a(r.id, r.x, r.y, r.z, r.levels, r.extra);
        ASSERT_EQ(a.format(), r.id);
        EXPECT_EQ(a.no_mipmap_levels(), r.want_levels);
        EXPECT_EQ(a.xres(r.level), r.lx);
        EXPECT_EQ(a.yres(r.level), r.ly);
        EXPECT_EQ(a.zres(r.level), r.lz);
        EXPECT_EQ(a.size_in_bytes(r.level), r.level_bytes);
    }
}

TEST(ArrayAll, StridesAndAddresses) {
    array_all plain(69, 5, 3, 1, 3, 0);  // 4-byte pixels
    // Level -1 asks for the sum over the chain: 5 x 3, 2 x 1 and 1 x 1 pixels.
    EXPECT_EQ(plain.size(-1), 15u + 2u + 1u);
    EXPECT_EQ(plain.xres(7), 1);
    array_all dxt1(84, 5, 5, 1, 1, 0);
    // Block images count in blocks: 5 x 5 pixels round up to 2 x 2 blocks. ystride is blocks per
    // row and zstride rows per slice, so a slice takes 2 * 16 = 32 bytes.
    EXPECT_EQ(dxt1.size(0), 4u);
    EXPECT_EQ(dxt1.size_in_bytes(0), 32u);
    EXPECT_EQ(dxt1.ystride(0), 2);
    EXPECT_EQ(dxt1.ystride_in_bytes(0), 16);
    EXPECT_EQ(dxt1.zstride(0), 2);
    EXPECT_EQ(dxt1.zstride_in_bytes(0), 32);
    // Pixel (7, 6) lies in block (1, 1): one row of 16 bytes plus one block of 8.
    EXPECT_EQ(dxt1(7, 6, 0) - dxt1(0, 0, 0), 24);
    array_all wide(16, 16, 8, 1, 0, 0);
    EXPECT_EQ(wide.ystride_in_bytes(1), 32);
    EXPECT_EQ(wide.zstride_in_bytes(1), 128);
    array_all big(69, 64, 64, 1, 0, 0);
    const array_all_subrect l2 = big.mipmap_level(2);
    EXPECT_EQ(l2.xres(), 16);
    EXPECT_EQ(l2.mipmap_level(), 2);
    EXPECT_EQ(l2.no_mipmap_levels(), 1);
    EXPECT_EQ(l2.ystride(), 16);
    EXPECT_EQ(const_cast<array_all_subrect&>(l2)(0, 0, 0), big(0, 0, 0, 2));
    EXPECT_EQ(big.subrect(1, 1, 2, 2)(0, 0, 0), big(1, 1, 0));
    // A box is not cut to its image: the depth of 2 counts although the image has a single slice.
    EXPECT_EQ((array_all_subrect(big.subrect(0, 0, 0, 5, 6, 2, 0)).size()), 5u * 6u * 2u);
    array_all blocks(84, 64, 64, 1, 1, 0);
    EXPECT_EQ(blocks.subrect(0, 0, 0, 5, 6, 2, 0).size(), 8u);
}

TEST(ArrayAll, KindsFacesAndNestedBoxes) {
    array_all cube(69, 32, 32, -6, 0, 0);
    EXPECT_TRUE(cube.is_cube_map());
    EXPECT_FALSE(cube.is_2d());
    EXPECT_FALSE(cube.is_3d());
    // Faces do not halve down the chain as slices do, and zres_with_cube_map keeps the negative
    // sign that marks a cube map.
    for (int l = 0; l < cube.no_mipmap_levels(); ++l) {
        EXPECT_EQ(cube.zres(l), 6);
        EXPECT_EQ(cube.zres_with_cube_map(l), -6);
    }
    EXPECT_EQ(cube.subrect().zres(), 6);
    const array_all_subrect ny = cube.negative_y(2);
    // Faces are addressed as slices in the order +x, -x, +y, -y, +z, -z.
    EXPECT_EQ(ny.zoffset(), 3);
    EXPECT_EQ(ny.xres(), 8);
    EXPECT_EQ(ny.zres(), 1);
    EXPECT_EQ(ny.mipmap_level(), 2);

    array_all odd(69, 1, 1, 4, 1, 0);
    EXPECT_FALSE(odd.is_1d() || odd.is_2d() || odd.is_3d() || odd.is_cube_map());

    array_all image(69, 8, 8, 1, 1, 0);
    // Offsets of nested boxes add up, 10 + 5 and 20 + 5, even where they lie outside the 8 x 8
    // image.
    const array_all_subrect inner = image.subrect(10, 20, 30, 40).subrect(5, 5, 10, 10);
    EXPECT_EQ(inner.xoffset(), 15);
    EXPECT_EQ(inner.yoffset(), 25);
    EXPECT_EQ(inner.zoffset(), 0);
    EXPECT_EQ(inner.xres(), 10);
    EXPECT_EQ(inner.zres(), 1);
}

TEST(ArrayAll, EmptyImagesAnswerZero) {
    // These ids yield an image without levels, so each query must answer 0 or null rather than
    // reach for a level.
    for (int id : {0, 6, 92, 97, -1}) {
        array_all a(id, 8, 8, 1, 0, 0);
        EXPECT_EQ(a.format(), array_all::none);
        EXPECT_FALSE(a.holds());
        EXPECT_EQ(a.no_mipmap_levels(), 0);
        EXPECT_EQ(a.xres(0), 0);
        EXPECT_EQ(a.size(-1), 0u);
        EXPECT_EQ(a.ystride_in_bytes(0), 0);
        EXPECT_FALSE(a.is_1d() || a.is_2d() || a.is_3d() || a.is_cube_map());
        EXPECT_EQ(a(0, 0, 0), nullptr);
        EXPECT_EQ(a.allocation(0).size(), 0u);
        const array_all_subrect box = a.subrect();
        EXPECT_EQ(box.parent(), &a);
        EXPECT_EQ(box.xres(), 0);
        EXPECT_EQ(box.size(), 0u);
    }
}

TEST(ArrayAll, WrapsAndMovesWithoutFreeingTwice) {
    pixel_type::rgba::ui8 pixels[16] = {};
    {
        array_all wrapped(pixels, 4, 4, 1, 1);
        EXPECT_EQ(wrapped.format(), 69);
        EXPECT_EQ(wrapped(1, 1, 0), reinterpret_cast<unsigned char*>(&pixels[5]));
        wrapped(0, 0, 0)[0] = 9;
    }
    EXPECT_EQ(pixels[0].value[0], 9);  // the caller's memory outlives the image

    array_all a(43, 8, 8, 1, 1, 0);
    // Both moves below must keep this address: the storage changes hands and no pixel is copied.
    unsigned char* first = a(0, 0, 0);
    array_all b(69, 2, 2, 1, 1, 0);
    b = std::move(a);
    EXPECT_EQ(b.format(), 43);
    EXPECT_EQ(b(0, 0, 0), first);
    EXPECT_FALSE(a.holds());
    EXPECT_EQ(a.format(), array_all::none);
    array_all c(std::move(b));
    EXPECT_EQ(c(0, 0, 0), first);
}

}  // namespace
}  // namespace Kelvo::OpenGL
