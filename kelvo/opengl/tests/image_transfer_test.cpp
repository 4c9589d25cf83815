// Pixels between CPU images and textures: byte-exact round trips of every
// type GL keeps exactly, on every path; clipped uploads and refused
// downloads that leave the bytes after each level untouched.
#include "kelvo/opengl/array_all.h"
#include "kelvo/opengl/gl.h"
#include "kelvo/opengl/memory_pool.h"
#include "kelvo/opengl/pixel_formats.h"
#include "kelvo/opengl/tests/texture_environment.h"
#include "kelvo/opengl/texture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace Kelvo::OpenGL {
namespace {

using testing::take_error;
using testing::without_entry_point;

constexpr int guard_bytes = 32;
constexpr unsigned char guard = 0xA5;

// Finite, normal values for every float type and plain bytes for the rest.
unsigned char pattern(std::uint64_t i, int seed) { return static_cast<unsigned char>(0x10 + (i * 37 + std::uint64_t(seed) * 11) % 0x30); }

void fill(array_all& a, int seed) {
    for (int l = 0; l < a.no_mipmap_levels(); ++l) {
        unsigned char* p = a(0, 0, 0, l);
        for (std::uint64_t i = 0; i < a.size_in_bytes(l); ++i) p[i] = pattern(i, seed + l);
    }
}

// Zero pixels and guard bytes after them, in every level.
void clear_with_guards(array_all& a) {
    for (int l = 0; l < a.no_mipmap_levels(); ++l) {
        unsigned char* p = a(0, 0, 0, l);
        std::memset(p, 0, std::size_t(a.size_in_bytes(l)));
        std::memset(p + a.size_in_bytes(l), guard, guard_bytes);
    }
}

bool guards_intact(const array_all& a) {
    for (int l = 0; l < a.no_mipmap_levels(); ++l) {
        const unsigned char* p = a(0, 0, 0, l) + a.size_in_bytes(l);
        for (int i = 0; i < guard_bytes; ++i)
            if (p[i] != guard) return false;
    }
    return true;
}

// Bits GL does not keep: the low green bit of 5-6-5 (stored as RGB5) and the
// alpha bit of 5-5-5-1 (no alpha in the storage, read back as 1).
std::uint16_t kept_bits(int id) { return id == 81 ? 0xFFDF : id == 82 ? 0xFFFE : 0xFFFF; }

::testing::AssertionResult levels_equal(const array_all& want, const array_all& got) {
    const std::uint16_t mask = kept_bits(want.format());
    for (int l = 0; l < want.no_mipmap_levels(); ++l) {
        const unsigned char* a = want(0, 0, 0, l);
        const unsigned char* b = got(0, 0, 0, l);
        for (std::uint64_t i = 0; i < want.size_in_bytes(l); ++i) {
            const unsigned char m = mask == 0xFFFF ? 0xFF : static_cast<unsigned char>(i % 2 ? mask >> 8 : mask);
            if ((a[i] & m) != (b[i] & m))
                return ::testing::AssertionFailure()
                       << "level " << l << " byte " << i << ": " << int(a[i]) << " != " << int(b[i]);
        }
    }
    return ::testing::AssertionSuccess();
}

struct shape {
    const char* name;
    int x, y, z;
    unsigned long flags;
};
const shape shapes[] = {
    {"1x1", 1, 1, 1, 0},           {"1D", 13, 1, 1, 0},
    {"2D", 13, 7, 1, 0},           {"3D", 13, 7, 3, 0},
    {"cube", 7, 7, -6, 0},         {"1D array", 13, 5, 1, texture_all::texture_flags_is_array},
    {"2D array", 13, 7, 3, texture_all::texture_flags_is_array},
};

std::vector<int> exact_types() {
    std::vector<int> ids;
    for (int id = 1; id <= pixel_types::max_id; ++id)
        if (pixel_types::is_assigned(id) && !pixel_types::is_compressed_format(id) && id != 2 && id != 26 &&
            id != 32 && id != 38)
            ids.push_back(id);
    return ids;
}

// Upload level by level, download into a guarded image, compare.
void round_trip(int id, const shape& s, memory::pool* source_pool, memory::pool* target_pool) {
    SCOPED_TRACE(::testing::Message() << "id " << id << " " << s.name);
    const int levels = s.flags ? 1 : 0;  // array textures: one level, whose layers all come back
    array_all source = source_pool ? array_all(*source_pool, id, s.x, s.y, s.z, levels, 0)
                                   : array_all(id, s.x, s.y, s.z, levels, 0);
    fill(source, id);
    texture_all texture(id, s.x, s.y, s.z, levels, s.flags);
    ASSERT_EQ(texture.no_mipmap_levels(), source.no_mipmap_levels());
    for (int l = 0; l < source.no_mipmap_levels(); ++l) texture.mipmap_level(l) = source.mipmap_level(l);
    array_all back = target_pool ? array_all(*target_pool, id, s.x, s.y, s.z, levels, guard_bytes)
                                 : array_all(id, s.x, s.y, s.z, levels, guard_bytes);
    clear_with_guards(back);
    for (int l = 0; l < back.no_mipmap_levels(); ++l) back.mipmap_level(l) = texture.mipmap_level(l);
    EXPECT_EQ(take_error(), GLenum(GL_NO_ERROR));
    EXPECT_TRUE(levels_equal(source, back));
    EXPECT_TRUE(guards_intact(back));
}

TEST(ImageTransfer, EveryExactTypeInEveryShapeRoundTrips) {
    for (int id : exact_types())
        for (const shape& s : shapes) round_trip(id, s, nullptr, nullptr);
}

TEST(ImageTransfer, BindPathsRoundTripWithoutTheDirectCalls) {
    without_entry_point g1(glTextureSubImage1DEXT);
    without_entry_point g2(glTextureSubImage2DEXT);
    without_entry_point g3(glTextureSubImage3DEXT);
    without_entry_point g4(glGetTextureImageEXT);
    without_entry_point g5(glBindMultiTextureEXT);
    for (int id : {1, 7, 13, 21, 45, 58, 69, 78, 81, 82})
        for (const shape& s : shapes) round_trip(id, s, nullptr, nullptr);
}

TEST(ImageTransfer, PoolImagesRoundTripThroughTheirBuffers) {
    memory::pixel::upload up;
    memory::pixel::download down;
    for (int id : {43, 52, 60, 69, 71, 76})
        for (const shape& s : shapes) round_trip(id, s, &up, &down);
}

TEST(ImageTransfer, BlockTypesRoundTripTheirBytes) {
    for (int id : {84, 86, 87, 88, 89, 93}) {
        SCOPED_TRACE(id);
        array_all source(id, 16, 8, 1, 1, 0);
        fill(source, id);
        texture_all texture(id, 16, 8, 1, 1, 0);
        texture.subrect() = source.subrect();
        array_all back(id, 16, 8, 1, 1, guard_bytes);
        clear_with_guards(back);
        back = texture;
        EXPECT_EQ(take_error(), GLenum(GL_NO_ERROR));
        EXPECT_TRUE(guards_intact(back));
        EXPECT_TRUE(levels_equal(source, back));  // the blocks are kept as sent
    }
}

TEST(ImageTransfer, OddSubRectanglesLandWhereTheyAreAimed) {
    for (int id : {43, 45, 60, 69, 66, 71, 67, 76}) {  // 1, 2, 3, 4, 6, 8, 12 and 16 bytes
        SCOPED_TRACE(id);
        const int bytes = pixel_types::element_bytes(id);
        array_all source(id, 13, 7, 3, 1, 0);
        fill(source, 1);
        texture_all texture(id, 11, 9, 4, 1, 0);
        array_all zero(id, 11, 9, 4, 1, guard_bytes);
        clear_with_guards(zero);
        texture.subrect() = zero.subrect();
        // Source box (3, 2, 1) of 5 x 3 x 2 into texture box (1, 5, 2).
        texture.subrect(1, 5, 2, 5, 3, 2, 0) = source.subrect(3, 2, 1, 5, 3, 2, 0);
        array_all back(id, 11, 9, 4, 1, guard_bytes);
        clear_with_guards(back);
        back = texture;
        EXPECT_EQ(take_error(), GLenum(GL_NO_ERROR));
        EXPECT_TRUE(guards_intact(back));
        for (int z = 0; z < 4; ++z)
            for (int y = 0; y < 9; ++y)
                for (int x = 0; x < 11; ++x) {
                    const bool inside = x >= 1 && x < 6 && y >= 5 && y < 8 && z >= 2 && z < 4;
                    const unsigned char* want = inside ? source(x - 1 + 3, y - 5 + 2, z - 2 + 1) : zero(x, y, z);
                    ASSERT_EQ(std::memcmp(back(x, y, z), want, std::size_t(bytes)), 0)
                        << x << "," << y << "," << z;
                }
        // And back out into an odd box of a larger image: only that box changes.
        array_all big(id, 15, 12, 6, 1, guard_bytes);
        clear_with_guards(big);
        big.subrect(3, 2, 1, 11, 9, 4, 0) = texture.subrect();
        EXPECT_TRUE(guards_intact(big));
        EXPECT_EQ(std::memcmp(big(3, 2, 1), back(0, 0, 0), std::size_t(bytes * 11)), 0);
        EXPECT_EQ(std::memcmp(big(3, 10, 4), back(0, 8, 3), std::size_t(bytes * 11)), 0);
        static const unsigned char nothing[16] = {};
        EXPECT_EQ(std::memcmp(big(2, 2, 1), nothing, std::size_t(bytes)), 0);
        EXPECT_EQ(std::memcmp(big(14, 2, 1), nothing, std::size_t(bytes)), 0);
    }
}

// Sizes that reach past the image: nothing beyond a level is touched, and a
// download the level cannot take makes no change at all.
TEST(ImageTransfer, HostileSizesTouchNothingOutsideTheImage) {
    texture_all texture(69, 13, 7, 1, 1, 0);
    array_all full(69, 13, 7, 1, 1, 0);
    fill(full, 3);
    texture.subrect() = full.subrect();

    struct down_case {
        const char* what;
        int x, y, z, ox, oy, oz, level, image_levels;
    };
    const down_case downs[] = {
        {"smaller image", 8, 8, 1, 0, 0, 0, 0, 1},
        {"origin pushes it out", 13, 7, 1, 1, 0, 0, 0, 1},
        {"row origin pushes it out", 13, 7, 1, 0, 1, 0, 0, 1},
        {"slice past the image", 13, 7, 2, 0, 0, 2, 0, 1},
        {"negative origin", 13, 7, 1, -1, 0, 0, 0, 1},
        {"level the image lacks", 13, 7, 1, 0, 0, 0, 3, 1},
        {"higher level, smaller", 13, 7, 1, 0, 0, 0, 1, 0},
    };
    for (const down_case& c : downs) {
        SCOPED_TRACE(c.what);
        array_all image(69, c.x, c.y, c.z, c.image_levels, guard_bytes);
        clear_with_guards(image);
        image.subrect(c.ox, c.oy, c.oz, c.x, c.y, 1, c.level) = texture.subrect();
        EXPECT_TRUE(guards_intact(image));
        for (int l = 0; l < image.no_mipmap_levels(); ++l)
            for (std::uint64_t i = 0; i < image.size_in_bytes(l); ++i) ASSERT_EQ(image(0, 0, 0, l)[i], 0) << i;
    }
    EXPECT_EQ(take_error(), GLenum(GL_NO_ERROR));

    // Uploads from boxes larger than their level send only what it holds.
    array_all small(69, 4, 3, 1, 1, 0);
    fill(small, 9);
    texture_all target(69, 13, 7, 1, 1, 0);
    array_all zero(69, 13, 7, 1, 1, guard_bytes);
    clear_with_guards(zero);
    target.subrect() = zero.subrect();
    target.subrect(2, 1, 0, 13, 7, 1, 0) = small.subrect(1, 1, 0, 100, 100, 100, 0);
    target.subrect(0, 0, 0, 5, 5, 1, 9) = small.subrect();   // no such texture level
    target.subrect(-1, 0, 0, 5, 5, 1, 0) = small.subrect();  // negative texture origin
    target.subrect() = small.subrect(0, 0, 0, 4, 3, 1, 4);   // no such image level
    EXPECT_EQ(take_error(), GLenum(GL_NO_ERROR));
    array_all back(69, 13, 7, 1, 1, guard_bytes);
    clear_with_guards(back);
    back = target;
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 13; ++x) {
            const bool inside = x >= 2 && x < 5 && y >= 1 && y < 3;
            const unsigned char* want = inside ? small(x - 2 + 1, y - 1 + 1, 0) : zero(x, y, 0);
            ASSERT_EQ(std::memcmp(back(x, y, 0), want, 4), 0) << x << "," << y;
        }
}

// Every layer of an array texture's higher levels would overrun the image
// level made from its shape: those levels are refused and read as zero.
TEST(ImageTransfer, LayeredTextureLevelsDoNotOverrunTheirImage) {
    texture_all layered(69, 8, 8, 4, 0, texture_all::texture_flags_is_array);
    ASSERT_GT(layered.no_mipmap_levels(), 1);
    array_all layer0(69, 8, 8, 4, 1, 0);
    fill(layer0, 5);
    layered.subrect() = layer0.subrect();
    array_all copy(layered);
    ASSERT_EQ(copy.no_mipmap_levels(), layered.no_mipmap_levels());
    EXPECT_TRUE(levels_equal(layer0, copy));  // level 0 only: layer0 has one level
    for (int l = 1; l < copy.no_mipmap_levels(); ++l)
        for (std::uint64_t i = 0; i < copy.size_in_bytes(l); ++i) ASSERT_EQ(copy(0, 0, 0, l)[i], 0);

    // Whole chains of a plain texture come back whole.
    texture_all chain(60, 13, 7, 1, 0, 0);
    array_all levels(60, 13, 7, 1, 0, 0);
    fill(levels, 2);
    for (int l = 0; l < levels.no_mipmap_levels(); ++l) chain.mipmap_level(l) = levels.mipmap_level(l);
    array_all from_texture(chain);
    EXPECT_EQ(from_texture.format(), 60);
    EXPECT_TRUE(levels_equal(levels, from_texture));
    EXPECT_EQ(take_error(), GLenum(GL_NO_ERROR));
}

TEST(ImageTransfer, CubeFacesAndMismatchedTypes) {
    // Faces 2 and 3 of a cube map into slices 0 and 1 of an image box.
    array_all cube_source(69, 4, 4, -6, 1, 0);
    fill(cube_source, 4);
    texture_all cube(69, 4, 4, -6, 1, 0);
    cube.subrect() = cube_source.subrect();
    array_all two(69, 4, 4, 2, 1, guard_bytes);
    clear_with_guards(two);
    two.subrect() = cube.subrect(0, 0, 2, 4, 4, 2, 0);
    EXPECT_TRUE(guards_intact(two));
    EXPECT_EQ(std::memcmp(two(0, 0, 0), cube_source(0, 0, 2), 4 * 4 * 4 * 2), 0);

    // Uncompressed textures into block images, and the reverse, move nothing.
    array_all blocks(84, 13, 7, 1, 1, guard_bytes);
    clear_with_guards(blocks);
    blocks = cube;
    texture_all plain(69, 16, 8, 1, 1, 0);
    plain.subrect() = blocks.subrect();
    EXPECT_TRUE(guards_intact(blocks));
    EXPECT_EQ(take_error(), GLenum(GL_NO_ERROR));

    // GL converts between uncompressed types: f16 texture into ui8 image.
    array_all half(75, 2, 2, 1, 1, 0);
    auto* h = reinterpret_cast<std::uint16_t*>(half(0, 0, 0));
    for (int i = 0; i < 16; ++i) h[i] = 0x3C00;  // 1.0
    texture_all half_texture(75, 2, 2, 1, 1, 0);
    half_texture.subrect() = half.subrect();
    array_all bytes(69, 2, 2, 1, 1, 0);
    bytes = half_texture;
    for (int i = 0; i < 16; ++i) EXPECT_EQ(bytes(0, 0, 0)[i], 255);
}

TEST(ImageTransfer, EmptyOperandsMakeNoCall) {
    texture_all texture(69, 4, 4, 1, 1, 0);
    for (int id : {0, 6, 92, 97}) {
        array_all empty(id, 4, 4, 1, 1, 0);
        empty = texture;
        texture.subrect() = empty.subrect();
        EXPECT_FALSE(empty.holds());
    }
    texture_all no_texture(6, 4, 4, 1, 1, 0);
    array_all image(69, 4, 4, 1, 1, guard_bytes);
    clear_with_guards(image);
    image = no_texture;
    no_texture.subrect() = image.subrect();
    array_all from_nothing(no_texture);
    EXPECT_FALSE(from_nothing.holds());
    EXPECT_TRUE(guards_intact(image));
    EXPECT_EQ(take_error(), GLenum(GL_NO_ERROR));
}

}  // namespace
}  // namespace Kelvo::OpenGL

namespace Kelvo::OpenGL {
namespace {

TEST(ImageTransfer, TexturesFromTypeErasedImages) {
    for (const shape& s : shapes) {
        if (s.flags) continue;  // images of several slices become 3D textures
        SCOPED_TRACE(s.name);
        array_all image(71, s.x, s.y, s.z, 0, 0);
        fill(image, 8);
        texture_all texture(image);
        ASSERT_EQ(texture.format(), 71);
        EXPECT_EQ(texture.is_cube_map(), s.z == -6);
        EXPECT_EQ(texture.no_mipmap_levels(), image.no_mipmap_levels());
        array_all back(texture);
        EXPECT_TRUE(levels_equal(image, back));
    }
    // A box of the texture's size fills level 0, whatever level it was cut from.
    array_all chain(69, 8, 8, 1, 0, 0);
    fill(chain, 6);
    texture_all small(69, 4, 4, 1, 1, 0);
    small = chain.mipmap_level(1);
    array_all back(small);
    EXPECT_EQ(std::memcmp(back(0, 0, 0), chain(0, 0, 0, 1), 4 * 4 * 4), 0);
    // A box of another size fills the level it names, clipped to it.
    texture_all two(69, 8, 8, 1, 2, 0);
    two = chain.subrect(0, 0, 0, 5, 5, 1, 1);
    array_all levels(two);
    EXPECT_EQ(std::memcmp(levels(0, 0, 0, 1), chain(0, 0, 0, 1), 4 * 4 * 4), 0);
    array_all none(0, 4, 4, 1, 1, 0);
    texture_all empty(none);
    EXPECT_FALSE(empty.holds());
    EXPECT_EQ(take_error(), GLenum(GL_NO_ERROR));
}

}  // namespace
}  // namespace Kelvo::OpenGL

namespace Kelvo::OpenGL {
namespace {

// A type-erased copy of a typed image, for the comparisons above.
template <class T>
array_all copy_of(const array<T>& image) {
    array_all copy(T::id, image.xres(), image.yres(), image.zres(), image.no_mipmap_levels(), 0);
    for (int l = 0; l < image.no_mipmap_levels(); ++l)
        std::memcpy(copy(0, 0, 0, l), image(0, 0, 0, l), std::size_t(image.size_in_bytes(l)));
    return copy;
}

template <class T>
void fill(array<T>& a, int seed) {
    for (int l = 0; l < a.no_mipmap_levels(); ++l)
        for (std::uint64_t i = 0; i < a.size_in_bytes(l); ++i) a(0, 0, 0, l)[i] = pattern(i, seed + l);
}

// Texture level 0 read back into a guarded image of its own shape.
array_all level0_back(const texture_all& texture) {
    array_all back(texture.format(), texture.xres(0), texture.yres(0), texture.zres_with_cube_map(0), 1,
                   guard_bytes);
    clear_with_guards(back);
    back = texture;
    return back;
}

// Typed whole images: the texture takes the type id from T, the image's
// shape (sizes below 1 raised to 1) and level count, and every level comes
// back as it was sent.
TEST(ImageTransfer, TypedImagesMakeTexturesOfTheirTypeShapeAndLevels) {
    struct whole_case {
        const char* name;
        int x, y, z, levels;
        unsigned long flags;
        unsigned int target;
    };
    const whole_case cases[] = {
        {"1x1", 1, 1, 1, 1, 0, GL_TEXTURE_1D},
        {"1D chain", 13, 1, 1, 0, 0, GL_TEXTURE_1D},
        {"2D chain", 13, 7, 1, 0, 0, GL_TEXTURE_2D},
        {"sizes below 1", 0, -3, 0, 1, 0, GL_TEXTURE_1D},
        {"3D chain", 13, 7, 3, 0, 0, GL_TEXTURE_3D},
        {"cube chain", 8, 8, -6, 0, 0, GL_TEXTURE_CUBE_MAP},
        {"cube, array flag", 8, 8, -6, 1, texture_all::texture_flags_is_array, GL_TEXTURE_CUBE_MAP},
        {"2D array", 13, 7, 3, 1, texture_all::texture_flags_is_array, GL_TEXTURE_2D_ARRAY},
        {"1D array", 13, 5, 1, 1, texture_all::texture_flags_is_array, GL_TEXTURE_1D_ARRAY},
    };
    for (int id : {69, 50, 9, 81, 84}) {
        for (const whole_case& c : cases) {
            const bool blocks = pixel_types::is_compressed_format(id);
            // Block storage is 2D, layered or cube only.
            if (blocks && (c.target == GL_TEXTURE_1D || c.target == GL_TEXTURE_3D || c.target == GL_TEXTURE_1D_ARRAY))
                continue;
            SCOPED_TRACE(::testing::Message() << "id " << id << " " << c.name);
            visit_pixel_type(id, [&](auto tag) {
                using T = typename decltype(tag)::type;
                array<T> image(c.x, c.y, c.z, c.levels, 0);
                fill(image, id);
                texture_all texture(image, c.flags);
                ASSERT_EQ(texture.format(), T::id);
                EXPECT_EQ(texture.texture_info().target, c.target);
                EXPECT_EQ(texture.xres(0), std::max(1, c.x));
                EXPECT_EQ(texture.yres(0), std::max(1, c.y));
                ASSERT_EQ(texture.no_mipmap_levels(), image.no_mipmap_levels());
                const array_all want = copy_of(image);
                array_all back(id, c.x, c.y, c.z, c.levels, guard_bytes);
                clear_with_guards(back);
                for (int l = 0; l < back.no_mipmap_levels(); ++l) back.mipmap_level(l) = texture.mipmap_level(l);
                EXPECT_EQ(take_error(), GLenum(GL_NO_ERROR));
                EXPECT_TRUE(levels_equal(want, back));
                EXPECT_TRUE(guards_intact(back));
            });
        }
    }
    // Pool images go through their buffers.
    memory::pixel::upload up;
    array<pixel_type::rgba::ui16> pooled(up, 13, 7, 3, 0, 0);
    fill(pooled, 4);
    texture_all from_pool(pooled, 0);
    EXPECT_TRUE(levels_equal(copy_of(pooled), array_all(from_pool)));
    EXPECT_EQ(take_error(), GLenum(GL_NO_ERROR));
}

// Typed boxes: a one-level texture of the box's size, holding the box's
// pixels (what its level holds from the origin), whatever level it was cut
// from; six square faces of a cube map make a cube map.
TEST(ImageTransfer, TypedBoxesMakeOneLevelTexturesOfTheirPixels) {
    struct box_case {
        const char* name;
        int id;
        int px, py, pz;  // the parent image, full chain
        int x, y, z, xres, yres, zres, level;
        unsigned long flags;
        unsigned int target;  // 0: no texture
    };
    const box_case cases[] = {
        {"2D box at odd offsets", 69, 13, 7, 1, 3, 2, 0, 5, 4, 1, 0, 0, GL_TEXTURE_2D},
        {"3D box", 60, 13, 7, 3, 1, 1, 1, 6, 5, 2, 0, 0, GL_TEXTURE_3D},
        {"layered box", 71, 13, 7, 3, 1, 1, 1, 6, 5, 2, 0, texture_all::texture_flags_is_array, GL_TEXTURE_2D_ARRAY},
        {"one row of level 2", 67, 13, 7, 1, 1, 0, 0, 2, 1, 1, 2, 0, GL_TEXTURE_1D},
        {"box of level 1", 81, 13, 7, 1, 1, 1, 0, 5, 2, 1, 1, 0, GL_TEXTURE_2D},
        {"all six faces", 69, 8, 8, -6, 0, 0, 0, 8, 8, 6, 0, 0, GL_TEXTURE_CUBE_MAP},
        {"six faces of level 1", 43, 8, 8, -6, 1, 1, 0, 3, 3, 6, 1, 0, GL_TEXTURE_CUBE_MAP},
        {"one face", 69, 8, 8, -6, 0, 0, 2, 8, 8, 1, 0, 0, GL_TEXTURE_2D},
        {"three faces", 76, 8, 8, -6, 1, 2, 1, 5, 4, 3, 0, 0, GL_TEXTURE_3D},
        {"six faces, not square", 69, 8, 8, -6, 0, 0, 0, 8, 4, 6, 0, 0, GL_TEXTURE_3D},
        {"box past its level", 69, 13, 7, 1, 10, 5, 0, 8, 8, 1, 0, 0, GL_TEXTURE_2D},
        {"block row at a block edge", 84, 16, 8, 1, 4, 4, 0, 8, 4, 1, 0, 0, GL_TEXTURE_2D},
        {"blocks as wide as the image", 87, 16, 8, 1, 0, 0, 0, 16, 8, 1, 0, 0, GL_TEXTURE_2D},
        {"no columns", 69, 13, 7, 1, 0, 0, 0, 0, 4, 1, 0, 0, 0},
        {"negative depth", 69, 13, 7, 1, 0, 0, 0, 4, 4, -1, 0, 0, 0},
    };
    for (const box_case& c : cases) {
        SCOPED_TRACE(c.name);
        visit_pixel_type(c.id, [&](auto tag) {
            using T = typename decltype(tag)::type;
            array<T> image(c.px, c.py, c.pz, 0, 0);
            fill(image, c.id);
            const array_subrect<T> region{&image, c.xres, c.yres, c.zres, c.x, c.y, c.z, c.level};
            texture_all texture(region, c.flags);
            if (c.target == 0) {
                EXPECT_FALSE(texture.holds());
                return;
            }
            ASSERT_EQ(texture.format(), c.id);
            EXPECT_EQ(texture.texture_info().target, c.target);
            EXPECT_EQ(texture.no_mipmap_levels(), 1);
            EXPECT_EQ(texture.xres(0), c.xres);
            EXPECT_EQ(texture.yres(0), c.yres);
            const array_all back = level0_back(texture);
            EXPECT_EQ(take_error(), GLenum(GL_NO_ERROR));
            EXPECT_TRUE(guards_intact(back));
            // What the level holds of the box, texel for texel.
            const int step = T::compressed ? 4 : 1;
            const int nx = std::min(c.xres, image.xres(c.level) - c.x);
            const int ny = std::min(c.yres, image.yres(c.level) - c.y);
            const int nz = std::min(c.zres, image.zres(c.level) - c.z);
            const std::uint16_t mask = kept_bits(c.id);
            int wrong = 0;
            for (int z = 0; z < nz; ++z)
                for (int y = 0; y < ny; y += step)
                    for (int x = 0; x < nx; x += step) {
                        const unsigned char* got = back(x, y, z);
                        const unsigned char* want = image(c.x + x, c.y + y, c.z + z, c.level);
                        for (int b = 0; b < T::bytes; ++b) {
                            const unsigned char m = b % 2 ? mask >> 8 : mask & 0xFF;
                            wrong += (got[b] & m) != (want[b] & m);
                        }
                    }
            EXPECT_EQ(wrong, 0);
        });
    }
    const array_subrect<pixel_type::rgba::ui8> orphan{nullptr, 4, 4, 1, 0, 0, 0, 0};
    EXPECT_FALSE(texture_all(orphan, 0).holds());
    EXPECT_EQ(take_error(), GLenum(GL_NO_ERROR));
}

}  // namespace
}  // namespace Kelvo::OpenGL
