// The queries of a type-erased texture and of its regions, as tables of
// worked cases, and what an empty texture answers.
#include "kelvo/opengl/tests/texture_environment.h"
#include "kelvo/opengl/texture.h"

#include <gtest/gtest.h>

#include <climits>

namespace Kelvo::OpenGL {
namespace {

using testing::take_error;

// Puts texture_all and its regions through worked sizes and expects exact numbers back. A region
// is reduced to a box of seven integers: offsets, sizes and mipmap level. box_of reads a region
// into one, and expect_box compares a region with one written by hand. The cases go from textures
// that hold nothing, through counts and shapes, to regions and the move of a texture. Four of the
// five tests end with take_error(), so a query that upsets GL fails there even when its number is
// right.
struct box {
    int x, y, z, w, h, d, level;
};

// The braces fill box in declaration order. Its fields share one type, so a swap here or in box
// would still compile.
box box_of(const texture_all_subrect& r) {
    return {r.xoffset(), r.yoffset(), r.zoffset(), r.xres(), r.yres(), r.zres(), r.mipmap_level()};
}

// box has no operator==, so the fields are compared one by one; a failure names its field and the
// remaining ones are still checked.
void expect_box(const texture_all_subrect& r, box b) {
    EXPECT_EQ(r.xoffset(), b.x);
    EXPECT_EQ(r.yoffset(), b.y);
    EXPECT_EQ(r.zoffset(), b.z);
    EXPECT_EQ(r.xres(), b.w);
    EXPECT_EQ(r.yres(), b.h);
    EXPECT_EQ(r.zres(), b.d);
    EXPECT_EQ(r.mipmap_level(), b.level);
}

TEST(TextureQueries, EmptyTexturesAnswerZerosAndFallbacks) {
    // None of these ids may select a pixel type, from negatives to both int limits. The format
    // reads -1 for each, so a refused id is not kept.
    for (int id : {-1, 0, 6, 15, 24, 30, 36, 42, 51, 59, 68, 77, 79, 83, 92, 97, INT_MAX, INT_MIN}) {
        SCOPED_TRACE(id);
        // The sizes are ordinary, so the zeros that follow come from the id.
        texture_all t(id, 16, 16, 1, 0, 0);
        const texture_all& c = t;
        EXPECT_EQ(t.format(), -1);
        EXPECT_EQ(t.size(0), 0);
        EXPECT_EQ(t.size(-1), 0);
        EXPECT_EQ(t.size_in_bytes(0), 0);
        EXPECT_EQ(t.xres(0), 0);
        EXPECT_EQ(t.yres(0), 0);
        EXPECT_EQ(t.zres(0), 0);
        EXPECT_EQ(t.zres_with_cube_map(0), 0);
        EXPECT_EQ(t.no_mipmap_levels(), 0);
        EXPECT_EQ(t.block_size_x(), 0);
        EXPECT_EQ(t.block_slice_z(), 0);
        EXPECT_EQ(t.pixel_internal_format(), 0u);
        EXPECT_EQ(t.pixel_data_format(), 0u);
        EXPECT_EQ(t.pixel_data_precision(), 0u);
        EXPECT_FALSE(t.is_1d() || t.is_2d() || t.is_3d() || t.is_array() || t.is_cube_map() ||
                     t.is_external_allocation() || t.is_compressed_format());
        EXPECT_EQ(t.max_anisotropy(), 0.0f);
        // With nothing held this has to leave no GL error, which the take_error() at the end of
        // the test would report.
        t.generate_mipmaps();
        const texture_all_subrect whole = t.subrect();
        // A region of an empty texture still has that texture as parent, unlike a
        // default-constructed region, whose parent is null.
        EXPECT_EQ(whole.parent(), &t);
        expect_box(whole, {0, 0, 0, 0, 0, 0, 0});
        EXPECT_EQ(whole.size(), 0);
        EXPECT_EQ(whole.format(), -1);
        const texture_base& base = c;
        EXPECT_EQ(base.texture_info().target, 0u);
        EXPECT_EQ(base.texture_info().internal_format, 0u);
        EXPECT_EQ(static_cast<texture_base&>(t).texture_info().target, 0u);
        EXPECT_EQ(t.texture_info().texture_name, 0u);
        EXPECT_FALSE(t.memory_mapped(0).supported());
        EXPECT_FALSE(t.memory_mapped(0).map(texture_mapped::map_read));
        EXPECT_EQ(c.border_color(), glm::vec4(0.0f));
        EXPECT_EQ(c.anisotropy(), 0.0f);
        EXPECT_EQ(c.sampler(), texture_base::e_sampler_type(0));
        EXPECT_EQ(c.x_edge(), texture_base::e_edge_type(0));
    }
    // A write through a fallback is what later empty textures see there.
    texture_all a, b;
    a.anisotropy() = 3.0f;
    EXPECT_EQ(b.anisotropy(), 3.0f);
    // The fallback is shared, so 0 is put back; otherwise the anisotropy check above would fail if
    // the test ran again in the same process.
    a.anisotropy() = 0.0f;
    EXPECT_EQ(&a.memory_mapped(0), &b.memory_mapped(5));
    EXPECT_EQ(take_error(), GLenum(GL_NO_ERROR));
}

TEST(TextureQueries, CountsSizesAndShapes) {
    // The chain is 16x8, 8x4, 4x2, 2x1, 1x1: 128 + 32 + 8 + 2 + 1 = 171 pixels at level -1, which
    // stands for the whole chain, and 171 * 4 = 684 bytes.
    texture_all rgba(texture_all::pixel_type_rgba_ui8, 16, 8, 1, 0, 0);
    EXPECT_EQ(rgba.no_mipmap_levels(), 5);
    EXPECT_EQ(rgba.size(0), 128);
    EXPECT_EQ(rgba.size(4), 1);
    EXPECT_EQ(rgba.size(-1), 171);
    EXPECT_EQ(rgba.size_in_bytes(-1), 684);
    EXPECT_EQ(rgba.xres(4), 1);
    EXPECT_EQ(rgba.yres(3), 1);
    // Levels past the 5 stored ones still answer: 8 >> 20 is 0 and is raised to 1.
    EXPECT_EQ(rgba.yres(20), 1);
    EXPECT_EQ(rgba.yres(40), 1);  // past any shift
    EXPECT_EQ(rgba.is_2d(), true);

    // Compressed sizes count 4 x 4 blocks, rounded up: 10x6 gives 3 * 2 = 6, 5x3 gives 2 * 1 = 2,
    // then 1 and 1, so 10 in the chain. At 8 bytes a block that is 48 for level 0 and 80 in total.
    texture_all dxt1(texture_all::pixel_type_s3tc_dxt1, 10, 6, 1, 4, 0);
    EXPECT_EQ(dxt1.size(0), 6);
    EXPECT_EQ(dxt1.size(1), 2);
    EXPECT_EQ(dxt1.size(2), 1);
    EXPECT_EQ(dxt1.size(3), 1);
    EXPECT_EQ(dxt1.size(-1), 10);
    EXPECT_EQ(dxt1.size_in_bytes(0), 48);
    EXPECT_EQ(dxt1.size_in_bytes(-1), 80);
    EXPECT_EQ(dxt1.block_size_x(), 4);
    EXPECT_EQ(dxt1.block_slice_z(), 1);
    EXPECT_EQ(static_cast<const texture<pixel_type::s3tc::dxt1>&>(dxt1).size(0), 6);

    // A depth of -6 marks a cube map. zres() gives the face count 6 at any level tested,
    // zres_with_cube_map() keeps the sign, and the size counts the faces: 64 * 64 * 6 = 24576.
    texture_all cube(texture_all::pixel_type_rgba_ui8, 64, 64, -6, 0, 0);
    EXPECT_EQ(cube.zres(0), 6);
    EXPECT_EQ(cube.zres(3), 6);
    EXPECT_EQ(cube.zres_with_cube_map(3), -6);
    EXPECT_TRUE(cube.is_cube_map());
    EXPECT_FALSE(cube.is_1d() || cube.is_2d() || cube.is_3d() || cube.is_array());
    EXPECT_EQ(cube.size(0), 24576);
    EXPECT_EQ(cube.subrect().zres(), 6);
    EXPECT_EQ(cube.no_mipmap_levels(), 7);

    // Depth halves with the level too: level 3 is 4 x 4 x 1, so 16 pixels.
    texture_all volume(texture_all::pixel_type_rgba_ui8, 32, 32, 8, 0, 0);
    EXPECT_EQ(volume.zres(3), 1);
    EXPECT_EQ(volume.size(3), 16);
    EXPECT_TRUE(volume.is_3d());

    texture_all layers(texture_all::pixel_type_rgba_ui8, 64, 64, 4, 0, texture_all::texture_flags_is_array);
    EXPECT_TRUE(layers.is_array() && layers.is_3d());
    EXPECT_EQ(layers.zres(1), 2);
    texture_all rows(texture_all::pixel_type_rgba_ui8, 64, 8, 1, 0, texture_all::texture_flags_is_array);
    EXPECT_TRUE(rows.is_array() && rows.is_2d());
    EXPECT_FALSE(rows.is_1d());
    // The array flag alone does not make an array: with one row and one slice there is nothing to
    // layer, so this stays 1D.
    texture_all dot(texture_all::pixel_type_rgba_ui8, 1, 1, 1, 0, texture_all::texture_flags_is_array);
    EXPECT_TRUE(dot.is_1d());
    EXPECT_FALSE(dot.is_array());

    // The typed views are the held object, the one the queries read.
    texture<pixel_type::rgba::ui8>& typed = rgba;
    const texture<pixel_type::rgba::ui8>& typed_const = std::as_const(rgba);
    EXPECT_EQ(&typed, &typed_const);
    EXPECT_EQ(&static_cast<texture_base&>(rgba), static_cast<texture_base*>(&typed));
    EXPECT_EQ(&rgba.memory_mapped(2), &rgba.memory_mapped(2));
    EXPECT_EQ(&rgba.memory_mapped(2), &typed.memory_mapped(2));
    // Levels outside the 32 slots share the fallback slot.
    EXPECT_EQ(&rgba.memory_mapped(32), &rgba.memory_mapped(-1));
    // Slot 31 is separate from the fallback although this texture has 5 levels; the slots do not
    // follow the chain length.
    EXPECT_NE(&rgba.memory_mapped(31), &rgba.memory_mapped(32));
    EXPECT_EQ(take_error(), GLenum(GL_NO_ERROR));
}

TEST(TextureQueries, ViewsOfATexture) {
    texture_all t(texture_all::pixel_type_rgba_ui8, 64, 32, 1, 0, 0);
    const texture_all& c = t;
    struct row {
        texture_all_subrect view;
        box expected;
    };
    // The two-argument form sets x offset and width and keeps the full height, 32. Level 2 is 64
    // >> 2 by 32 >> 2, so 16 x 8; level 9 lies past the chain and is 1 x 1.
    const row rows[] = {
        {t.subrect(5, 20), {5, 0, 0, 20, 32, 1, 0}},
        {t.subrect(1, 2, 3, 4), {1, 2, 0, 3, 4, 1, 0}},
        {t.mipmap_level(2), {0, 0, 0, 16, 8, 1, 2}},
        {t.subrect(), {0, 0, 0, 64, 32, 1, 0}},
        {t.subrect(-1, 2, 3, 4, 5, 6, 7), {-1, 2, 3, 4, 5, 6, 7}},  // unclipped
        {c.subrect(5, 20), {5, 0, 0, 20, 32, 1, 0}},
        {c.mipmap_level(9), {0, 0, 0, 1, 1, 1, 9}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(::testing::Message() << r.expected.x << "," << r.expected.y << " " << r.expected.w << "x"
                                          << r.expected.h << " level " << r.expected.level);
        EXPECT_EQ(r.view.parent(), &t);
        expect_box(r.view, r.expected);
        // Compared by address: the region hands out its parent's slot for its level, not a copy.
        EXPECT_EQ(&r.view.memory_mapped(), &t.memory_mapped(r.expected.level));
    }
}

TEST(TextureQueries, RegionsNarrowAndMeasure) {
    texture_all t(texture_all::pixel_type_rgb_ui8, 128, 128, 1, 0, 0);
    // Without a parent the queries have to answer without reaching for a texture; the level count
    // is 1, as for the other regions measured here.
    const texture_all_subrect empty;
    EXPECT_EQ(empty.parent(), nullptr);
    expect_box(empty, {0, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(empty.no_mipmap_levels(), 1);
    EXPECT_EQ(empty.size(), 0);
    EXPECT_EQ(empty.format(), -1);
    EXPECT_FALSE(empty.memory_mapped().supported());

    // Level 2 of this texture is 32 x 32, so a 64-wide region at x 10 does not fit; regions are
    // not checked against their level.
    const texture_all_subrect r = t.subrect(10, 20, 0, 64, 32, 1, 2);
    const box same = box_of(r);
    const box copy = box_of(r.subrect());
    EXPECT_EQ(r.subrect().parent(), r.parent());
    EXPECT_TRUE(copy.x == same.x && copy.w == same.w && copy.level == same.level && copy.d == same.d);
    // Left is the result, right the expectation. Offsets add to the region's own, 10 + 5 = 15 and
    // 20 + 6 = 26, sizes replace, and level 2 stays. The last row shows there is no clipping: 10 -
    // 4 = 6, and 1000 is wider than the 64 it narrows.
    const box narrowed[][2] = {
        {box_of(r.subrect(5, 6, 16, 8)), {15, 26, 0, 16, 8, 1, 2}},
        {box_of(r.subrect(3, 7)), {13, 20, 0, 7, 32, 1, 2}},
        {box_of(r.subrect(1, 2, 3, 4, 5, 6)), {11, 22, 3, 4, 5, 6, 2}},
        {box_of(r.subrect(-4, 0, 1000, 1)), {6, 20, 0, 1000, 1, 1, 2}},
    };
    for (const auto& n : narrowed) {
        EXPECT_EQ(n[0].x, n[1].x);
        EXPECT_EQ(n[0].y, n[1].y);
        EXPECT_EQ(n[0].z, n[1].z);
        EXPECT_EQ(n[0].w, n[1].w);
        EXPECT_EQ(n[0].h, n[1].h);
        EXPECT_EQ(n[0].d, n[1].d);
        EXPECT_EQ(n[0].level, n[1].level);
    }
    texture_all_subrect moved;
    // r is const and keeps its offset, so moving from a region leaves the source usable.
    moved.move(r);
    EXPECT_EQ(moved.parent(), &t);
    EXPECT_EQ(moved.mipmap_level(), 2);
    EXPECT_EQ(r.xoffset(), 10);

    struct measure {
        int id, w, h, d, size, bytes;
    };
    // Blocks round up: 5 x 5 is 2 * 2 = 4 blocks, 32 bytes at 8 each or 64 at 16. Depth is not
    // divided, so 8 x 8 x 2 is 2 * 2 * 2 = 8 blocks and 128 bytes.
    const measure measures[] = {
        {texture_all::pixel_type_s3tc_dxt1, 5, 5, 1, 4, 32},
        {texture_all::pixel_type_s3tc_dxt5, 5, 5, 1, 4, 64},
        {texture_all::pixel_type_bptc_bh7u, 1, 1, 1, 1, 16},
        {texture_all::pixel_type_rgb_ui8, 10, 10, 1, 100, 300},
        {texture_all::pixel_type_rgba_f32, 10, 10, 1, 100, 1600},
        {texture_all::pixel_type_bptc_bh6h_unsigned, 8, 8, 2, 8, 128},
    };
    for (const measure& m : measures) {
        SCOPED_TRACE(m.id);
        texture_all p(m.id, 16, 16, 1, 1, 0);
        const texture_all_subrect region = p.subrect(0, 0, 0, m.w, m.h, m.d, 0);
        EXPECT_EQ(region.size(), m.size);
        EXPECT_EQ(region.size_in_bytes(), m.bytes);
        EXPECT_EQ(region.format(), m.id);
        EXPECT_EQ(region.block_size_x(), p.block_size_x());
        EXPECT_EQ(region.block_slice_z(), 1);
        EXPECT_EQ(region.is_compressed_format(), p.is_compressed_format());
        EXPECT_EQ(region.no_mipmap_levels(), 1);
    }

    texture_all cube(texture_all::pixel_type_rgba_ui8, 8, 8, -6, 0, 0);
    EXPECT_FALSE(cube.subrect().is_1d() || cube.subrect().is_2d() || cube.subrect().is_3d());
    EXPECT_TRUE(cube.subrect().is_cube_map());
    // The shape comes from the parent: 128 x 1 would be 1D by its own sizes.
    EXPECT_TRUE(t.subrect(0, 0, 0, 128, 1, 1, 0).is_2d());
    texture_all none(-1, 8, 8, 1, 0, 0);
    // The region has a size of its own but its block size is 0, so the count must come out as 0
    // without dividing by it.
    const texture_all_subrect nothing = none.subrect(0, 0, 0, 4, 4, 1, 0);
    EXPECT_EQ(nothing.size(), 0);
    EXPECT_EQ(nothing.size_in_bytes(), 0);
    EXPECT_EQ(nothing.block_size_x(), 0);
    EXPECT_FALSE(nothing.is_compressed_format());
    EXPECT_EQ(take_error(), GLenum(GL_NO_ERROR));
}

TEST(TextureQueries, MoveKeepsOneOwner) {
    texture_all a(texture_all::pixel_type_r_f32, 8, 8, 1, 0, 0);
    // Read before the move, since a is empty afterwards and could no longer give the name.
    const unsigned int name = a.texture_info().texture_name;
    texture_all b(std::move(a));
    EXPECT_EQ(a.format(), texture_all::none);
    EXPECT_EQ(b.format(), texture_all::pixel_type_r_f32);
    EXPECT_EQ(b.texture_info().texture_name, name);
    texture_all c(texture_all::pixel_type_r_ui8, 4, 4, 1, 0, 0);
    const unsigned int replaced = c.texture_info().texture_name;
    c = std::move(b);
    EXPECT_EQ(c.texture_info().texture_name, name);
    EXPECT_FALSE(glIsTexture(replaced));  // the texture it held is released
    EXPECT_TRUE(glIsTexture(name));
    EXPECT_EQ(take_error(), GLenum(GL_NO_ERROR));
}

}  // namespace
}  // namespace Kelvo::OpenGL
