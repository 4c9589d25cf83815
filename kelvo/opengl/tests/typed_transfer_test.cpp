// The transfers of compile-time typed images, textures and their regions do
// what their run-time typed twins do: each typed form is run beside its twin
// on the same pixels and both results are compared byte for byte. Whole
// images into texture boxes take level 0 or the box's level by their sizes.
#include "kelvo/opengl/array_all.h"
#include "kelvo/opengl/gl.h"
#include "kelvo/opengl/memory_pool.h"
#include "kelvo/opengl/output_target.h"
#include "kelvo/opengl/pixel_formats.h"
#include "kelvo/opengl/tests/texture_environment.h"
#include "kelvo/opengl/texture.h"

#include <gtest/gtest.h>

#include <cstring>

namespace Kelvo::OpenGL {
namespace {

using testing::take_error;
using rgba8 = pixel_type::rgba::ui8;

unsigned char pattern(std::uint64_t i, int seed) {
    return static_cast<unsigned char>(0x10 + (i * 37 + std::uint64_t(seed) * 11) % 0xE0);
}

void fill(array_all& a, int seed) {
    for (int l = 0; l < a.no_mipmap_levels(); ++l) {
        unsigned char* p = a(0, 0, 0, l);
        for (std::uint64_t i = 0; i < a.size_in_bytes(l); ++i) p[i] = pattern(i, seed + l);
    }
}

void zero(array_all& a) {
    for (int l = 0; l < a.no_mipmap_levels(); ++l) std::memset(a(0, 0, 0, l), 0, std::size_t(a.size_in_bytes(l)));
}

::testing::AssertionResult same_level(const unsigned char* a, const unsigned char* b, std::uint64_t bytes) {
    for (std::uint64_t i = 0; i < bytes; ++i)
        if (a[i] != b[i])
            return ::testing::AssertionFailure() << "byte " << i << ": " << int(a[i]) << " != " << int(b[i]);
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult same_levels(const array_all& a, const array_all& b) {
    if (a.no_mipmap_levels() != b.no_mipmap_levels())
        return ::testing::AssertionFailure() << a.no_mipmap_levels() << " != " << b.no_mipmap_levels() << " levels";
    for (int l = 0; l < a.no_mipmap_levels(); ++l) {
        if (a.size_in_bytes(l) != b.size_in_bytes(l)) return ::testing::AssertionFailure() << "level " << l << " size";
        if (auto r = same_level(a(0, 0, 0, l), b(0, 0, 0, l), a.size_in_bytes(l)); !r) return r << " in level " << l;
    }
    return ::testing::AssertionSuccess();
}

bool any_set(const array_all& a) {
    for (int l = 0; l < a.no_mipmap_levels(); ++l) {
        const unsigned char* p = a(0, 0, 0, l);
        for (std::uint64_t i = 0; i < a.size_in_bytes(l); ++i)
            if (p[i]) return true;
    }
    return false;
}

// A typed image from a texture takes the texture's geometry and every level's
// pixels, as the run-time download does, on the heap and in a pool.
TEST(TypedTransfer, ArraysFromTexturesMatchTheRunTimeDownload) {
    struct from_texture {
        const char* name;
        int id;
        int x, y, z, levels;
        unsigned long flags;
        int level_units[3];  // elements (blocks) of levels 0 to 2; 0: no such level
    };
    const from_texture cases[] = {
        {"1 x 1", 69, 1, 1, 1, 1, 0, {1, 0, 0}},
        {"8 x 2, four levels", 69, 8, 2, 1, 4, 0, {16, 4, 2}},
        {"16 cubed, five levels", 60, 16, 16, 16, 5, 0, {4096, 512, 64}},
        {"cube map, seven levels", 43, 64, 64, -6, 7, 0, {6 * 64 * 64, 6 * 32 * 32, 6 * 16 * 16}},
        {"8-byte blocks, 5 x 5", 84, 5, 5, 1, 0, 0, {4, 1, 1}},
        {"16-byte blocks, 5 x 5", 87, 5, 5, 1, 0, 0, {4, 1, 1}},
        // Layers do not shrink: the higher levels do not fit and are zeroed.
        {"2D array", 69, 8, 8, 3, 3, texture_all::texture_flags_is_array, {192, 16, 4}},
    };
    // A pool's store is made anew when it grows: one pool per image kept.
    memory::pixel::download down, down_twin;
    for (const from_texture& c : cases) {
        SCOPED_TRACE(c.name);
        texture_all tex(c.id, c.x, c.y, c.z, c.levels, c.flags);
        array_all source(c.id, c.x, c.y, c.z, tex.no_mipmap_levels(), 0);
        fill(source, c.id);
        tex = source;
        visit_pixel_type(c.id, [&](auto tag) {
            using T = typename decltype(tag)::type;
            const texture<T>& typed = tex;
            const array_all twin(tex);
            const array_all twin_pooled(down_twin, tex);
            array_all heap(typed), pooled(down, typed);  // array_all holding the typed image
            const array<T>& a = heap;
            const array<T>& p = pooled;
            EXPECT_EQ(a.xres(), c.x);
            EXPECT_EQ(a.yres(), c.y);
            EXPECT_EQ(a.zres(), c.z);
            ASSERT_EQ(a.no_mipmap_levels(), tex.no_mipmap_levels());
            EXPECT_EQ(a.extra_bytes(), 0);
            EXPECT_TRUE(a.owner());
            EXPECT_EQ(a.pool(), nullptr);
            EXPECT_TRUE(p.owner());
            EXPECT_EQ(p.pool(), &down);
            for (int l = 0; l < 3 && l < a.no_mipmap_levels(); ++l) {
                EXPECT_EQ(a.size(l), c.level_units[l]) << "level " << l;
                EXPECT_EQ(a.level_entry(l) % 16, 0u) << "level " << l;
            }
            EXPECT_EQ(take_error(), GLenum(GL_NO_ERROR));
            EXPECT_TRUE(same_levels(heap, twin));
            EXPECT_TRUE(same_levels(pooled, twin_pooled));
            EXPECT_TRUE(same_levels(heap, pooled));
            EXPECT_TRUE(same_level(a(0, 0, 0, 0), source(0, 0, 0, 0), a.size_in_bytes(0)));
        });
    }
    // Depths below 2 other than a cube map's give 1.
    texture_all flat(69, 8, 4, 1, 1, 0);
    const array<rgba8> from_flat(static_cast<const texture<rgba8>&>(flat));
    EXPECT_EQ(from_flat.zres(), 1);
    EXPECT_EQ(from_flat.no_mipmap_levels(), 1);
}

// Render destinations: the typed read-backs and write-outs against their
// run-time twins on the same image memory (the typed image is the one the
// run-time image holds).
TEST(TypedTransfer, ReadBackAndWriteOutMatchTheRunTimeForms) {
    texture_all colour(69, 32, 16, 1, 1, 0);
    output::target t(colour);
    array_all picture_all(69, 17, 9, 1, 1, 0);
    fill(picture_all, 3);
    array<rgba8>& picture = picture_all;
    const array_subrect<rgba8> box{&picture, 6, 5, 1, 3, 2, 0, 0};

    // Draws: the whole destination read back after each.
    auto drawn = [&](auto&& draw) {
        t = glm::vec4(0.0f);
        draw();
        array_all back(69, 32, 16, 1, 1, 0);
        back = t;
        return back;
    };
    struct draw_case {
        const char* name;
        array_all typed, twin;
    };
    draw_case draws[] = {
        {"whole image into the destination", drawn([&] { t = picture; }), drawn([&] { t = picture_all; })},
        {"box into the destination", drawn([&] { t = box; }), drawn([&] { t = picture_all.subrect(3, 2, 6, 5); })},
        {"whole image into a region", drawn([&] { t.subrect(5, 1, 7, 4) = picture; }),
         drawn([&] { t.subrect(5, 1, 7, 4) = picture_all; })},
        {"box into a region", drawn([&] { t.subrect(20, 3, 6, 5) = box; }),
         drawn([&] { t.subrect(20, 3, 6, 5) = picture_all.subrect(3, 2, 6, 5); })},
    };
    for (const draw_case& c : draws) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(any_set(c.typed));
        EXPECT_TRUE(same_levels(c.typed, c.twin));
    }

    // Reads of what is drawn there now.
    t = glm::vec4(0.25f);
    t.subrect(0, 0, 17, 9) = picture_all;
    t.subrect(17, 9, 15, 7) = picture_all;
    memory::pixel::download down, down_twin;
    auto read = [&](memory::pool* pool, auto&& into) {
        array_all image = pool ? array_all(*pool, 69, 32, 16, 1, 1, 0) : array_all(69, 32, 16, 1, 1, 0);
        zero(image);
        into(image);
        return image;
    };
    using reader = void (*)(array_all&, output::target&);
    struct read_case {
        const char* name;
        reader typed, twin;
    };
    const read_case reads[] = {
        {"destination into the whole image", [](array_all& i, output::target& d) { static_cast<array<rgba8>&>(i) = d; },
         [](array_all& i, output::target& d) { i = d; }},
        {"region into the whole image",
         [](array_all& i, output::target& d) { static_cast<array<rgba8>&>(i) = d.subrect(3, 2, 10, 6); },
         [](array_all& i, output::target& d) { i = d.subrect(3, 2, 10, 6); }},
        {"destination into a box",
         [](array_all& i, output::target& d) {
             array_subrect<rgba8>{&static_cast<array<rgba8>&>(i), 6, 5, 1, 2, 4, 0, 0} = d;
         },
         [](array_all& i, output::target& d) { i.subrect(2, 4, 6, 5) = d; }},
        {"region into a box",
         [](array_all& i, output::target& d) {
             d.subrect(15, 7, 6, 5).copy_to(array_subrect<rgba8>{&static_cast<array<rgba8>&>(i), 6, 5, 1, 2, 4, 0, 0});
         },
         [](array_all& i, output::target& d) { i.subrect(2, 4, 6, 5) = d.subrect(15, 7, 6, 5); }},
        {"region into a box, the box's own operator",
         [](array_all& i, output::target& d) {
             array_subrect<rgba8>{&static_cast<array<rgba8>&>(i), 6, 5, 1, 2, 4, 0, 0} = d.subrect(15, 7, 6, 5);
         },
         [](array_all& i, output::target& d) { i.subrect(2, 4, 6, 5) = d.subrect(15, 7, 6, 5); }},
    };
    for (const read_case& c : reads)
        for (memory::pool* pool : {static_cast<memory::pool*>(nullptr), static_cast<memory::pool*>(&down)}) {
            SCOPED_TRACE(::testing::Message() << c.name << (pool ? ", pool" : ", heap"));
            const array_all typed = read(pool, [&](array_all& i) { c.typed(i, t); });
            const array_all twin = read(pool ? &down_twin : nullptr, [&](array_all& i) { c.twin(i, t); });
            EXPECT_TRUE(any_set(typed));
            EXPECT_TRUE(same_levels(typed, twin));
        }
    EXPECT_EQ(take_error(), GLenum(GL_NO_ERROR));
}

// Uploads: a typed texture or texture region assigned a typed image or
// region against texture_all and texture_all_subrect assigned the run-time
// image, every level compared after.
TEST(TypedTransfer, UploadsMatchTheRunTimeForms) {
    array_all image_all(69, 32, 16, 1, 0, 0);
    fill(image_all, 5);
    using upload = void (*)(texture_all&, array_all&);
    struct upload_case {
        const char* name;
        upload typed, twin;
    };
    const upload_case cases[] = {
        {"every level", [](texture_all& t, array_all& i) { static_cast<texture<rgba8>&>(t) = static_cast<array<rgba8>&>(i); },
         [](texture_all& t, array_all& i) { t = i; }},
        // A region of the size of level 0 goes there, whatever its level
        // (what level 2 holds of it); another size into its own level.
        {"region of the texture's size",
         [](texture_all& t, array_all& i) {
             static_cast<texture<rgba8>&>(t) = array_subrect<rgba8>{&static_cast<array<rgba8>&>(i), 32, 16, 1, 0, 0, 0, 2};
         },
         [](texture_all& t, array_all& i) { t = i.subrect(0, 0, 0, 32, 16, 1, 2); }},
        {"region of another size",
         [](texture_all& t, array_all& i) {
             static_cast<texture<rgba8>&>(t) = array_subrect<rgba8>{&static_cast<array<rgba8>&>(i), 5, 3, 1, 1, 1, 0, 1};
         },
         [](texture_all& t, array_all& i) { t = i.subrect(1, 1, 0, 5, 3, 1, 1); }},
        {"region into a region",
         [](texture_all& t, array_all& i) {
             texture_subrect<rgba8>{&static_cast<texture<rgba8>&>(t), 6, 5, 1, 2, 3, 0, 0} =
                 array_subrect<rgba8>{&static_cast<array<rgba8>&>(i), 6, 5, 1, 4, 1, 0, 0};
         },
         [](texture_all& t, array_all& i) { t.subrect(2, 3, 0, 6, 5, 1, 0) = i.subrect(4, 1, 0, 6, 5, 1, 0); }},
        {"whole image into a region of level 1",
         [](texture_all& t, array_all& i) {
             texture_subrect<rgba8>{&static_cast<texture<rgba8>&>(t), 16, 8, 1, 0, 0, 0, 1} = static_cast<array<rgba8>&>(i);
         },
         [](texture_all& t, array_all& i) { t.subrect(0, 0, 0, 16, 8, 1, 1) = i; }},
    };
    for (const upload_case& c : cases) {
        SCOPED_TRACE(c.name);
        texture_all typed(69, 32, 16, 1, 0, 0), twin(69, 32, 16, 1, 0, 0);
        typed.clear();
        twin.clear();
        c.typed(typed, image_all);
        c.twin(twin, image_all);
        EXPECT_EQ(take_error(), GLenum(GL_NO_ERROR));
        const array_all a(typed), b(twin);
        EXPECT_TRUE(any_set(a));
        EXPECT_TRUE(same_levels(a, b));
    }
}

// A whole image into a texture box: its level 0 when its width or its
// height is the box's (one is enough), else its level of the box's number;
// the box's size is what moves. Both forms, run-time and typed.
TEST(TypedTransfer, WholeImagesIntoTextureBoxesTakeLevel0OrTheBoxLevel) {
    struct level_case {
        const char* name;
        int tx, ty, ix, iy, image_levels;  // texture (full chain) and image sizes
        int box_x, box_y, box_level;       // a box at (0, 0) of that level
        int source_level;                  // the image level that must arrive
    };
    const level_case cases[] = {
        {"no size matches: the box's level", 256, 128, 256, 128, 0, 128, 64, 1, 1},
        {"both match: level 0", 256, 128, 128, 64, 1, 128, 64, 1, 0},
        {"the width matches: level 0, its first rows", 256, 128, 128, 128, 1, 128, 64, 0, 0},
        {"a 1D texture: the heights match", 256, 1, 256, 1, 0, 32, 1, 3, 0},
    };
    for (const level_case& c : cases)
        for (bool typed : {false, true}) {
            SCOPED_TRACE(::testing::Message() << c.name << (typed ? ", typed" : ", run-time"));
            array_all image_all(69, c.ix, c.iy, 1, c.image_levels, 0);
            fill(image_all, 7);
            texture_all tex(69, c.tx, c.ty, 1, 0, 0);
            tex.clear();
            if (typed)
                texture_subrect<rgba8>{&static_cast<texture<rgba8>&>(tex), c.box_x, c.box_y, 1, 0, 0, 0,
                                       c.box_level} = static_cast<array<rgba8>&>(image_all);
            else
                tex.subrect(0, 0, 0, c.box_x, c.box_y, 1, c.box_level) = image_all;
            ASSERT_EQ(take_error(), GLenum(GL_NO_ERROR));
            const array_all back(tex);
            int wrong = 0, moved = 0;
            for (int y = 0; y < back.yres(c.box_level); ++y)
                for (int x = 0; x < back.xres(c.box_level); ++x) {
                    const bool inside = x < c.box_x && y < c.box_y;
                    const unsigned char none[4] = {};
                    const unsigned char* want = inside ? image_all(x, y, 0, c.source_level) : none;
                    wrong += std::memcmp(back(x, y, 0, c.box_level), want, 4) != 0;
                    moved += inside;
                }
            EXPECT_EQ(wrong, 0);
            EXPECT_EQ(moved, c.box_x * c.box_y);
        }
    // No image, or a texture that holds none: nothing happens.
    texture_all tex(69, 8, 8, 1, 1, 0), empty;
    array_all image(69, 8, 8, 1, 1, 0), no_image;
    tex.subrect() = no_image;
    empty.subrect() = image;
    EXPECT_EQ(take_error(), GLenum(GL_NO_ERROR));
}

}  // namespace
}  // namespace Kelvo::OpenGL
