/*
 * Checks the typed CPU image by comparing its level arithmetic with hand-computed sizes and its
 * addresses with the memory behind them. The same template is exercised over heap memory, over a
 * pool and over memory the caller supplies, since these differ in where a level's entry points and
 * in who releases it. Block types go through the same queries as plain pixels, with sizes counted
 * in blocks. The pool tests create a device first and destroy it last.
 */
#include "kelvo/opengl/array.h"
#include "kelvo/opengl/device.h"
#include "kelvo/opengl/pixel_types.h"

#include <gtest/gtest.h>

#include <vector>

namespace Kelvo::OpenGL {
namespace {

using rgba8 = pixel_type::rgba::ui8;
using rgb8 = pixel_type::rgb::ui8;
using dxt1 = pixel_type::s3tc::dxt1;

TEST(TypedArray, FullChainLengths) {
    // The largest side sets the chain length, depth included: 4 x 4 x 16 has 5 levels because of
    // the 16. The -6 of a cube map does not count, and zero sides give one level.
    struct row {
        int x, y, z, levels;
    } rows[] = {{1024, 512, 1, 11}, {64, 32, -6, 7}, {4, 4, 16, 5}, {1, 1, 1, 1}, {0, 0, 0, 1}, {16, 16, -6, 5}};
    for (const row& r : rows) {
        EXPECT_EQ(get_mipmap_no_levels(r.x, r.y, r.z), r.levels);
        for (int asked : {0, -3}) {
            // One pixel is enough behind these much larger sizes because the loop looks at level
            // entries alone; reading pixels through the image would run past it.
            rgba8 pixel;
            array<rgba8> wrapped(&pixel, r.x, r.y, r.z, asked);
            EXPECT_EQ(wrapped.no_mipmap_levels(), r.levels);
            EXPECT_NE(wrapped.level_entry(0), array<rgba8>::no_memory);
            if (r.levels > 1) {
                // Wrapping supplies memory for level 0 only, so the other levels exist in the
                // chain without storage.
                EXPECT_EQ(wrapped.level_entry(1), array<rgba8>::no_memory);
            }
        }
    }
}

TEST(TypedArray, SizesOfLevels) {
    array<rgba8> small(5, 3, 1, 0, 0);
    ASSERT_EQ(small.no_mipmap_levels(), 3);
    EXPECT_EQ(small.size(0), 15);
    EXPECT_EQ(small.size(1), 2);
    EXPECT_EQ(small.size(2), 1);
    EXPECT_EQ(small.size(5), 1);  // beyond the chain: 1 x 1

    array<rgba8> cube(16, 16, -6, 0, 0);
    EXPECT_EQ(cube.no_mipmap_levels(), 5);
    EXPECT_EQ(cube.size_in_bytes(0), 6144u);
    EXPECT_EQ(cube.size_in_bytes(4), 24u);
    // Six faces of 256 + 64 + 16 + 4 + 1 = 341 pixels, 4 bytes each.
    EXPECT_EQ(cube.size_in_bytes(-1), 8184u);

    array<dxt1> blocks(10, 6, 1, 0, 0);
    ASSERT_EQ(blocks.no_mipmap_levels(), 4);
    // Levels of 10 x 6, 5 x 3, 2 x 1 and 1 x 1 pixels round up to 6, 2, 1 and 1 blocks of 8 bytes,
    // 80 in all.
    EXPECT_EQ(blocks.size_in_bytes(0), 48u);
    EXPECT_EQ(blocks.size_in_bytes(1), 16u);
    EXPECT_EQ(blocks.size_in_bytes(2), 8u);
    EXPECT_EQ(blocks.size_in_bytes(3), 8u);
    EXPECT_EQ(blocks.size_in_bytes(-1), 80u);
    EXPECT_EQ(blocks.size(0), 6);
    EXPECT_EQ(blocks(5, 2, 0, 0) - blocks(0, 0, 0, 0), 8);

    array<rgb8> rgb(8, 4, 1, 1, 0);
    // Rows are packed without padding: 2 rows of 8 * 3 bytes plus 3 pixels of 3.
    EXPECT_EQ(rgb(3, 2, 0, 0) - rgb(0, 0, 0, 0), 57);
    EXPECT_EQ(rgb.size(-1), rgb.size(0));
    EXPECT_EQ(rgb.size_in_bytes(-1), rgb.size_in_bytes(0));
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(rgb(0, 0, 0, 0)) % 16, 0u);

    array<unsigned char> buffer(100, 1, 1, 1, 0);
    EXPECT_EQ(buffer.size_in_bytes(0), 100u);
}

TEST(TypedArray, ExtraBytesAndAllocationViews) {
    array<rgba8> a(4, 4, 1, 1, 16);
    EXPECT_EQ(a.allocation(0).size(), 64u);
    EXPECT_EQ(a.allocation(0).parent(), nullptr);
    EXPECT_EQ(a.allocation(0).offset(), a.level_entry(0));
    a(3, 3, 0, 0)[4 + 15] = 1;  // the extra bytes behind the pixels are there to write

    device d;
    memory::general::upload pool;
    array<rgba8> pooled(pool, 8, 8, 1, 0, 0);
    EXPECT_EQ(pooled.allocation(0).parent(), &pool);
    EXPECT_EQ(pooled.allocation(1).offset(), pooled.level_entry(1));
    EXPECT_EQ(pooled.level_entry(0) % 512, 0u);
    pooled(1, 0, 0, 0)[0] = 7;
    // map turns a pool offset into an address, so the write to pixel (1, 0) shows up 4 bytes into
    // level 0.
    EXPECT_EQ(static_cast<unsigned char*>(pool.map(pooled.level_entry(0)))[4], 7);

    // Wrapping pool memory at offset 4096 of the mapping.
    std::uint64_t at = pool.alloc(8192);
    auto* mapped = static_cast<rgba8*>(pool.map(0));
    array<rgba8> wrapped(pool, reinterpret_cast<rgba8*>(reinterpret_cast<unsigned char*>(mapped) + 4096), 4, 4, 1, 1);
    // The wrapped pointer is converted back to its offset from the start of the pool's mapping.
    EXPECT_EQ(wrapped.level_entry(0), 4096u);
    pool.free(at);
}

TEST(TypedArray, AFailedLevelReleasesWhatItTookAndThrows) {
    device d;
    memory::vertex::constant pool(0, 4096, 512);
    // The first five levels fill the pool exactly, 2048 + 4 * 512 = 4096, so the sixth, a single
    // pixel, fails.
    EXPECT_THROW((array<rgba8>(pool, 32, 16, 1, 0, 0)), std::bad_alloc);  // 2048 + 512 + 512 + ... > 4096
    EXPECT_EQ(pool.size(), 0u);
    // One free range means the released levels merged again; the next image needs 1024 + 4 * 512 =
    // 3072 bytes of it.
    ASSERT_EQ(pool.free_ranges().size(), 1u);
    array<rgba8> fits(pool, 16, 16, 1, 0, 0);
    EXPECT_EQ(fits.no_mipmap_levels(), 5);
}

TEST(TypedArray, WrappedMemoryIsLeftAloneAndMovesTransferOwnership) {
    std::vector<rgba8> mine(4);
    mine[0].value[0] = 9;
    {
        array<rgba8> wrapped(mine.data(), 2, 2, 1, 1);
        EXPECT_FALSE(wrapped.owner());
    }
    EXPECT_EQ(mine[0].value[0], 9);
    array<rgba8> a(4, 4, 1, 0, 0);
    const std::uint64_t level0 = a.level_entry(0);
    array<rgba8> b(std::move(a));
    EXPECT_EQ(b.level_entry(0), level0);
    EXPECT_TRUE(b.owner());
    // The source must give up ownership, or both destructors would release the same levels.
    EXPECT_FALSE(a.owner());
    array_subrect<rgba8> whole = b.subrect(1);
    EXPECT_EQ(whole.xres, 2);
    EXPECT_EQ(whole.mipmap_level, 1);
}

}  // namespace
}  // namespace Kelvo::OpenGL
