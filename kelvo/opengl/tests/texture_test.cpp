// Typed and type-erased textures on Mesa: every pixel type in every shape
// against the pixel-type table and against what GL reports of the storage,
// on the immutable path and on the per-level path, and the refusals of this
// GL, which leave their error pending while the constructor completes.
#include "kelvo/opengl/pixel_formats.h"
#include "kelvo/opengl/tests/texture_environment.h"
#include "kelvo/opengl/texture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace Kelvo::OpenGL {
namespace {

using testing::take_error;
using testing::without_entry_point;

// Builds a texture for each id from -1 to 97 in each of six shapes and holds it against the
// pixel-type table, sizes worked out from the shape, and GL's own account of the storage.
// refusal() predicts the error the constructor leaves; with one pending, the GL queries are
// skipped while the table and size checks still run. Both tests share the sweep, with
// glTexStorage2D present or hidden. GL's error flag and name counter carry over between rounds, so
// the order of take_error() and next_name() around the constructor matters.
struct shape {
    const char* name;
    int x, y, z;
    unsigned long flags;
    GLenum target;
};

// Odd sizes, so that every halving rounds down somewhere.
const shape g_shapes[] = {
    {"1D", 37, 1, 1, 0, GL_TEXTURE_1D},
    {"2D", 37, 19, 1, 0, GL_TEXTURE_2D},
    {"3D", 13, 11, 5, 0, GL_TEXTURE_3D},
    {"cube", 16, 16, -6, 0, GL_TEXTURE_CUBE_MAP},
    {"1D array", 37, 5, 1, texture_all::texture_flags_is_array, GL_TEXTURE_1D_ARRAY},
    {"2D array", 13, 11, 5, texture_all::texture_flags_is_array, GL_TEXTURE_2D_ARRAY},
};

bool vendor_signed(int id) { return id == 2 || id == 26 || id == 32 || id == 38; }
bool s3tc(int id) { return id >= 84 && id <= 91; }

// What this GL refuses of a storage request, or GL_NO_ERROR: the vendor's
// signed formats, block types in 1D and the S3TC family in 3D (BPTC 3D works).
GLenum refusal(int id, const shape& s, bool immutable) {
    // The shape plays no part here, only the storage call: glTexStorage* answers an internal
    // format it does not know with GL_INVALID_ENUM, glTexImage* with GL_INVALID_VALUE.
    if (vendor_signed(id)) return immutable ? GL_INVALID_ENUM : GL_INVALID_VALUE;
    if (pixel_types::is_compressed_format(id) && (s.target == GL_TEXTURE_1D || s.target == GL_TEXTURE_1D_ARRAY))
        return GL_INVALID_ENUM;
    // The target is compared, not the depth: the 2D array also has z = 5 and must be accepted.
    if (s3tc(id) && s.target == GL_TEXTURE_3D) return GL_INVALID_ENUM;
    return GL_NO_ERROR;
}

GLint level_parameter(const texture_base& t, int level, GLenum pname) {
    const texture_base::gl_info& info = t.texture_info();
    glBindTexture(info.target, info.texture_name);
    // GL answers level queries for a cube map per face, so +X stands in for all six and its depth
    // reads as 1.
    const GLenum query = info.target == GL_TEXTURE_CUBE_MAP ? GL_TEXTURE_CUBE_MAP_POSITIVE_X : info.target;
    GLint v = -1;
    glGetTexLevelParameteriv(query, level, pname, &v);
    return v;
}

GLint parameter(const texture_base& t, GLenum pname) {
    const texture_base::gl_info& info = t.texture_info();
    glBindTexture(info.target, info.texture_name);
    GLint v = -1;
    glGetTexParameteriv(info.target, pname, &v);
    return v;
}

// A fresh name; Mesa hands them out in turn, never the deleted one again.
GLuint next_name() {
    GLuint n = 0;
    glGenTextures(1, &n);
    // Each call uses up one name itself: two calls with no texture made between them differ by
    // exactly 1.
    glDeleteTextures(1, &n);
    return n;
}

// `immutable` does not choose the path; it tells which error codes and storage flags to expect, so
// the caller must have set up GL to match.
void check_every_id_in_every_shape(bool immutable) {
    for (int id = -1; id <= 97; ++id) {
        const bool valid = pixel_types::is_assigned(id);
        const pixel_types::gl_triple triple = pixel_types::formats_of(id);
        for (const shape& s : g_shapes) {
            SCOPED_TRACE(::testing::Message() << "id " << id << ", " << s.name << (immutable ? "" : ", per level"));
            // GL keeps an error until it is read, so a leftover would be blamed on this
            // constructor.
            ASSERT_EQ(take_error(), GLenum(GL_NO_ERROR));
            const GLuint before = next_name();
            texture_all t(id, s.x, s.y, s.z, 0, s.flags);
            const GLenum error = take_error();
            if (!valid) {
                EXPECT_EQ(t.format(), texture_all::none);
                EXPECT_FALSE(t.holds());
                EXPECT_EQ(error, GLenum(GL_NO_ERROR));
                // A constructor that had generated a name would make this before + 2.
                EXPECT_EQ(next_name(), before + 1);  // names are handed out in turn
                EXPECT_EQ(t.texture_info().texture_name, 0u);
                continue;
            }
            ASSERT_EQ(t.format(), id);
            EXPECT_EQ(error, refusal(id, s, immutable));
            const texture_base::gl_info& info = t.texture_info();
            EXPECT_EQ(info.target, s.target);
            EXPECT_EQ(info.internal_format, triple.internal_format);
            EXPECT_NE(info.texture_name, 0u);
            EXPECT_EQ(info.layered, s.target == GL_TEXTURE_CUBE_MAP || s.target == GL_TEXTURE_1D_ARRAY ||
                                        s.target == GL_TEXTURE_2D_ARRAY);
            EXPECT_EQ(t.pixel_internal_format(), triple.internal_format);
            EXPECT_EQ(t.pixel_data_format(), triple.data_format);
            EXPECT_EQ(t.pixel_data_precision(), triple.data_type);
            const bool blocks = id >= 84;
            EXPECT_EQ(t.is_compressed_format(), blocks);
            EXPECT_EQ(t.block_size_x(), blocks ? 4 : 1);
            EXPECT_EQ(t.block_size_y(), blocks ? 4 : 1);
            EXPECT_EQ(t.block_size_z(), 1);
            EXPECT_EQ(t.block_slice_z(), 1);
            // These go by the sizes alone: the 1D array (37 x 5 x 1) counts as 2D, the 2D array
            // (13 x 11 x 5) as 3D, and the cube with z = -6 as none of the three.
            EXPECT_EQ(t.is_1d(), s.y == 1 && s.z == 1);
            EXPECT_EQ(t.is_2d(), s.z == 1 && s.y > 1);
            EXPECT_EQ(t.is_3d(), s.z > 1);
            EXPECT_EQ(t.is_cube_map(), s.z == -6);
            EXPECT_EQ(t.is_array(), s.flags != 0);
            EXPECT_FALSE(t.is_external_allocation());

            // Full chains; an array's layers do not count toward it.
            const int layers_y = s.target == GL_TEXTURE_1D_ARRAY, layers_z = s.target == GL_TEXTURE_2D_ARRAY;
            // The 1D array gives max(37, 1, 1) = 37, and so the levels 37, 18, 9, 4, 2, 1.
            const int largest = std::max({s.x, layers_y ? 1 : s.y, layers_z || s.z < 0 ? 1 : s.z});
            const int levels = get_mipmap_no_levels(largest);
            ASSERT_EQ(t.no_mipmap_levels(), levels);
            int sum = 0;
            for (int l = 0; l < levels; ++l) {
                const int w = std::max(1, s.x >> l), h = std::max(1, s.y >> l);
                const int d = s.z == -6 ? 6 : std::max(1, s.z >> l);
                EXPECT_EQ(t.xres(l), w);
                EXPECT_EQ(t.yres(l), h);
                EXPECT_EQ(t.zres(l), d);
                // Partial blocks round up: 37 x 19 takes 10 x 5 = 50 blocks, and a 1 x 1 level
                // still takes one.
                const int count = blocks ? ((w + 3) / 4) * ((h + 3) / 4) * d : w * h * d;
                EXPECT_EQ(t.size(l), count);
                EXPECT_EQ(t.size_in_bytes(l), count * pixel_types::element_bytes(id));
                sum += count;
                // A refused texture has no storage to query, but its sizes had to enter the sum
                // first.
                if (error != GL_NO_ERROR) continue;
                // The storage GL reserved: layers stay at every level.
                const texture_base& base = t;
                EXPECT_EQ(level_parameter(base, l, GL_TEXTURE_WIDTH), w);
                // The texture's own yres() halves the layer count, 5 to 2 at level 1, while GL
                // keeps all 5.
                EXPECT_EQ(level_parameter(base, l, GL_TEXTURE_HEIGHT), layers_y ? s.y : h);
                EXPECT_EQ(level_parameter(base, l, GL_TEXTURE_DEPTH), layers_z ? s.z : s.z == -6 ? 1 : d);
                if (blocks && s.target == GL_TEXTURE_2D) {
                    EXPECT_EQ(level_parameter(base, l, GL_TEXTURE_COMPRESSED_IMAGE_SIZE), t.size_in_bytes(l));
                }
            }
            EXPECT_EQ(t.size(-1), sum);
            EXPECT_EQ(t.size_in_bytes(-1), sum * pixel_types::element_bytes(id));
            if (error == GL_NO_ERROR) {
                const texture_base& base = t;
                EXPECT_EQ(parameter(base, GL_TEXTURE_IMMUTABLE_FORMAT), immutable ? GL_TRUE : GL_FALSE);
                if (immutable) {
                    EXPECT_EQ(parameter(base, GL_TEXTURE_IMMUTABLE_LEVELS), levels);
                }
            }
            take_error();
        }
    }
}

TEST(Textures, EveryIdInEveryShapeOnImmutableStorage) {
    ASSERT_NE(glTexStorage2D, nullptr);
    check_every_id_in_every_shape(true);
}

TEST(Textures, EveryIdInEveryShapeLevelByLevel) {
    // A named object, so the pointer stays hidden until the sweep is over. Hiding this one is
    // expected to move all six shapes to the per-level path.
    without_entry_point no_storage(__glewTexStorage2D);
    check_every_id_in_every_shape(false);
}

}  // namespace
}  // namespace Kelvo::OpenGL
