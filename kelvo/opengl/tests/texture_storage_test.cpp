// Storage edge cases on both allocation paths, the sampler state as GL reads
// it back, binds to texture and image units, and mapping on a GL without it.
#include "kelvo/opengl/tests/texture_environment.h"
#include "kelvo/opengl/texture.h"

#include <gtest/gtest.h>

#include <vector>

namespace Kelvo::OpenGL {
namespace {

using testing::take_error;
using testing::without_entry_point;

// Creates textures and asks GL itself what it holds, so the library's own answers are not the
// evidence. Three helpers bind a texture and read back a level, an integer or a float parameter,
// and on_both_paths repeats the storage cases with entry points taken away. The helpers leave
// their texture bound on the active unit, which later binds and checks have to allow for. A result
// starts at a value GL would not give, here -1, so a refused query shows. The face is passed apart
// from the target because cube map levels are queried per face while the bind takes the whole
// cube.
GLint level_parameter(const texture_all& t, GLenum face, int level, GLenum pname) {
    glBindTexture(t.texture_info().target, t.texture_info().texture_name);
    GLint v = -1;
    glGetTexLevelParameteriv(face, level, pname, &v);
    return v;
}

// Reads state of the whole texture, so the target serves for both the bind and the query. It
// replaces whatever was bound to that target on the active unit.
GLint parameter(const texture_all& t, GLenum pname) {
    glBindTexture(t.texture_info().target, t.texture_info().texture_name);
    GLint v = -1;
    glGetTexParameteriv(t.texture_info().target, pname, &v);
    return v;
}

// GL writes through &v.x into the four floats in a row. A parameter with a single value fills x
// and leaves -2 in the others, so callers compare just x for those.
glm::vec4 parameter_fv(const texture_all& t, GLenum pname) {
    glBindTexture(t.texture_info().target, t.texture_info().texture_name);
    glm::vec4 v(-2.0f);
    glGetTexParameterfv(t.texture_info().target, pname, &v.x);
    return v;
}

// Each case runs on both paths; the per-level path is what a GL without
// immutable storage takes.
template <class F>
void on_both_paths(F&& f) {
    {
        // Relies on a GL that offers glTexStorage2D; the flag tells the cases which results to
        // expect.
        SCOPED_TRACE("immutable storage");
        f(true);
    }
    {
        SCOPED_TRACE("level by level");
        // A named local, so that it lives until f has returned. The 2D entry point alone is
        // removed, yet the cases expect per-level results for 1D and 3D textures as well: this one
        // pointer decides for every shape tested.
        without_entry_point no_storage(__glewTexStorage2D);
        f(false);
    }
    {
        SCOPED_TRACE("level by level, bound");
        // Also takes away the direct state access image calls, so the levels have to be specified
        // through a bound texture.
        without_entry_point no_storage(__glewTexStorage2D);
        without_entry_point no_1d(__glewTextureImage1DEXT);
        without_entry_point no_2d(__glewTextureImage2DEXT);
        without_entry_point no_3d(__glewTextureImage3DEXT);
        f(false);
    }
}

TEST(TextureStorage, EdgeCasesOnBothPaths) {
    on_both_paths([](bool immutable) {
        // Starts from a clear error state, so an error found later belongs to this pass. A failed
        // ASSERT leaves the lambda, not the test, and the other passes still run.
        ASSERT_EQ(take_error(), GLenum(GL_NO_ERROR));
        {
            texture_all cube(texture_all::pixel_type_rgba_ui8, 64, 64, -6, 7, 0);
            EXPECT_EQ(take_error(), GLenum(GL_NO_ERROR));
            // The six face constants are consecutive in GL, from positive x to negative z, so the
            // loop visits each face once. Level 6 is the last of 7: 64 >> 6 = 1.
            for (GLenum face = GL_TEXTURE_CUBE_MAP_POSITIVE_X; face <= GL_TEXTURE_CUBE_MAP_NEGATIVE_Z; ++face) {
                EXPECT_EQ(level_parameter(cube, face, 0, GL_TEXTURE_WIDTH), 64);
                EXPECT_EQ(level_parameter(cube, face, 6, GL_TEXTURE_WIDTH), 1);
                EXPECT_EQ(level_parameter(cube, face, 6, GL_TEXTURE_HEIGHT), 1);
            }
        }
        {
            // Height and depth of 1 select the 1D target. 100 is no power of two, and halving
            // rounds down: 25 becomes 12 and 3 becomes 1.
            texture_all line(texture_all::pixel_type_r_ui8, 100, 1, 1, 0, 0);
            EXPECT_EQ(line.texture_info().target, unsigned(GL_TEXTURE_1D));
            ASSERT_EQ(line.no_mipmap_levels(), 7);
            const int widths[] = {100, 50, 25, 12, 6, 3, 1};
            for (int l = 0; l < 7; ++l) EXPECT_EQ(level_parameter(line, GL_TEXTURE_1D, l, GL_TEXTURE_WIDTH), widths[l]);
        }
        {
            // Layers stay at every level on both paths.
            texture_all rows(texture_all::pixel_type_rgba_ui8, 256, 8, 1, 9, texture_all::texture_flags_is_array);
            EXPECT_EQ(take_error(), GLenum(GL_NO_ERROR));
            // GL reports the layers of a 1D array as its height, so 8 has to come back even at
            // level 8, where the width is 1.
            for (int l = 0; l < 9; ++l) EXPECT_EQ(level_parameter(rows, GL_TEXTURE_1D_ARRAY, l, GL_TEXTURE_HEIGHT), 8);
            EXPECT_EQ(rows.yres(3), 1);  // the query halves the layer count like a height
            // The layers of a 2D array are its depth: still 4 at level 4, where 16 x 16 has shrunk
            // to 1 x 1.
            texture_all slices(texture_all::pixel_type_rgba_ui8, 16, 16, 4, 5, texture_all::texture_flags_is_array);
            EXPECT_EQ(take_error(), GLenum(GL_NO_ERROR));
            for (int l = 0; l < 5; ++l) EXPECT_EQ(level_parameter(slices, GL_TEXTURE_2D_ARRAY, l, GL_TEXTURE_DEPTH), 4);
        }
        {
            // The default chain of an array counts no layers: 64 layers of
            // 16 x 16 take 5 levels, which GL accepts.
            texture_all deep(texture_all::pixel_type_rgba_ui8, 16, 16, 64, 0, texture_all::texture_flags_is_array);
            EXPECT_EQ(deep.no_mipmap_levels(), 5);
            // Here the 64 rows are layers, so just the width of 4 counts: 4, 2, 1. Counting the
            // rows would give 7 levels.
            texture_all wide(texture_all::pixel_type_rgba_ui8, 4, 64, 1, 0, texture_all::texture_flags_is_array);
            EXPECT_EQ(wide.no_mipmap_levels(), 3);
            EXPECT_EQ(take_error(), GLenum(GL_NO_ERROR));
            EXPECT_EQ(level_parameter(deep, GL_TEXTURE_2D_ARRAY, 4, GL_TEXTURE_DEPTH), 64);
        }
        {
            // A width of 0 is raised to 1 before it reaches GL, so one level can be created
            // without an error on either path.
            texture_all narrow(texture_all::pixel_type_rgba_ui8, 0, 4, 1, 1, 0);
            EXPECT_EQ(take_error(), GLenum(GL_NO_ERROR));
            EXPECT_EQ(level_parameter(narrow, GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH), 1);
        }
        {
            // More levels than the chain: GL refuses immutable storage; the
            // per-level path gives the extra levels 1 x 1.
            texture_all extra(texture_all::pixel_type_rgba_ui8, 64, 64, 1, 10, 0);
            // The count is the one asked for, even where GL then refuses the storage; 64 x 64 has
            // a natural chain of 7. Callers cannot take it as proof that the levels exist.
            EXPECT_EQ(extra.no_mipmap_levels(), 10);
            if (immutable) {
                EXPECT_EQ(take_error(), GLenum(GL_INVALID_OPERATION));
                EXPECT_EQ(level_parameter(extra, GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH), 0);
            } else {
                EXPECT_EQ(take_error(), GLenum(GL_NO_ERROR));
                EXPECT_EQ(level_parameter(extra, GL_TEXTURE_2D, 9, GL_TEXTURE_WIDTH), 1);
            }
        }
        {
            // A bound unpack buffer is unbound, so no storage reads from it.
            GLuint buffer = 0;
            glGenBuffers(1, &buffer);
            glBindBuffer(GL_PIXEL_UNPACK_BUFFER, buffer);
            // The 16 bytes are far fewer than the 8 * 8 * 4 = 256 of level 0. With the buffer
            // still bound, GL would take a null pixel pointer as offset 0 into it and refuse the
            // read.
            glBufferData(GL_PIXEL_UNPACK_BUFFER, 16, nullptr, GL_STATIC_DRAW);
            texture_all t(texture_all::pixel_type_rgba_ui8, 8, 8, 1, 0, 0);
            GLint bound = -1;
            glGetIntegerv(GL_PIXEL_UNPACK_BUFFER_BINDING, &bound);
            // The earlier binding is not restored, so code that keeps an unpack buffer bound has
            // to bind it again after creating a texture.
            EXPECT_EQ(bound, 0);
            EXPECT_EQ(take_error(), GLenum(GL_NO_ERROR));
            glDeleteBuffers(1, &buffer);
        }
        {
            // External storage: no storage and no sampler state sent.
            texture_all outside(texture_all::pixel_type_rgba_ui8, 8, 8, 1, 0,
                                texture_all::texture_flags_external_storage | texture_all::texture_flags_support_memory_mapping);
            EXPECT_TRUE(outside.is_external_allocation());
            // The count is still worked out from the sizes, 8, 4, 2, 1, although GL holds no level
            // yet.
            EXPECT_EQ(outside.no_mipmap_levels(), 4);
            // Width 0 means that no image was specified for the level.
            EXPECT_EQ(level_parameter(outside, GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH), 0);
            EXPECT_EQ(parameter(outside, GL_TEXTURE_WRAP_S), GL_REPEAT);  // GL's own default
            EXPECT_FALSE(outside.memory_mapped(0).supported());
        }
        {
            // Sizes of no shape: nothing on the immutable path, 3D images on
            // the other, which this 2D target refuses.
            texture_all flat(texture_all::pixel_type_rgba_ui8, 8, 0, 1, 1, 0);
            EXPECT_EQ(flat.texture_info().target, unsigned(GL_TEXTURE_2D));
            EXPECT_EQ(take_error(), immutable ? GLenum(GL_NO_ERROR) : GLenum(GL_INVALID_ENUM));
            // Depth above 1 selects the 3D target although there is a single row. The per-level
            // images fit that target and give depth 4; the immutable path makes no storage for
            // this shape, so depth reads 0 without an error.
            texture_all column(texture_all::pixel_type_rgba_ui8, 8, 1, 4, 1, 0);
            EXPECT_EQ(column.texture_info().target, unsigned(GL_TEXTURE_3D));
            EXPECT_EQ(take_error(), GLenum(GL_NO_ERROR));
            EXPECT_EQ(level_parameter(column, GL_TEXTURE_3D, 0, GL_TEXTURE_DEPTH), immutable ? 0 : 4);
        }
        // Drains a pending error, so that the first assertion of the next pass does not stop on
        // it.
        take_error();
    });
}

TEST(TextureStorage, MappingIsDroppedWhereTheGlCannotMap) {
    // The expectations below hold just for a GL without this entry point, so the test stops here
    // if it is present.
    ASSERT_EQ(glMapTexture2DINTEL, nullptr);
    texture_all t(texture_all::pixel_type_rgba_ui8, 64, 32, 1, 3,
                  texture_all::texture_flags_support_memory_mapping | texture_all::texture_flags_is_array | 0x100);
    const texture_common& typed = static_cast<texture<pixel_type::rgba::ui8>&>(t);
    // 0x103 is 0x100 with the mapping and array bits. The request is kept as given beside the
    // flags in force, and the extra 0x100 passes through both.
    EXPECT_EQ(typed.requested_flags(), 0x103ul);
    EXPECT_EQ(typed.flags(), 0x101ul);  // only the mapping bit is gone
    // Goes through all 32 slots, not just the 3 levels asked for, since a slot past the chain must
    // be unmapped too.
    for (int l = 0; l < 32; ++l) {
        const texture_mapped& slot = t.memory_mapped(l);
        EXPECT_FALSE(slot.supported());
        EXPECT_EQ(slot.texture_name(), 0u);
    }
    // Mapping an unsupported slot calls nothing and maps nothing.
    EXPECT_FALSE(t.memory_mapped(0).map(texture_mapped::map_read_write));
    EXPECT_EQ(t.memory_mapped(0).p_data(), nullptr);
    // Neither call may go through the null entry point, even though no map came before.
    t.memory_mapped(0).unmap();
    t.memory_mapped(0).sync();
    EXPECT_FALSE(t.subrect().memory_mapped().map(texture_mapped::map_read));
    // No layout parameter reached GL: it would have been refused.
    EXPECT_EQ(take_error(), GLenum(GL_NO_ERROR));
}

TEST(TextureStorage, MipChainLengths) {
    struct row {
        int x, y, z, levels;
    };
    // The length is the number of halvings of the largest magnitude down to 1, plus one: 1920 lies
    // between 1024 and 2048, so 11. Signs do not count, so -5 gives 5, 2, 1; all zeros still give
    // 1. The largest int needs 31, which a doubling counter would overflow on the way to.
    const row rows[] = {{0, 0, 0, 1},       {1, 1, 1, 1},     {2, 1, 1, 2},       {3, 1, 1, 2},
                        {4, 1, 1, 3},       {1024, 1, 1, 11}, {1920, 1080, 1, 11}, {512, 256, -6, 10},
                        {64, 64, 256, 9},   {1, 1, 0x7FFFFFFF, 31}, {-5, -5, -5, 3}};
    for (const row& r : rows) EXPECT_EQ(get_mipmap_no_levels(r.x, r.y, r.z), r.levels) << r.x << " " << r.y << " " << r.z;
    EXPECT_EQ(get_mipmap_no_levels(1024), 11);
    // Arguments left out do not lengthen the chain: 9, 4, 2, 1 is 4 levels.
    EXPECT_EQ(get_mipmap_no_levels(3, 9), 4);
    // A negative request is treated like 0 and gives the full chain.
    texture_all t(texture_all::pixel_type_rgba_ui8, 1920, 1080, 1, -3, 0);
    EXPECT_EQ(t.no_mipmap_levels(), 11);
    // Kept external because GL is not asked for storage then; 16 x 16 has just 5 levels and 20
    // would be refused.
    texture_all many(texture_all::pixel_type_rgba_ui8, 16, 16, 1, 20, texture_all::texture_flags_external_storage);
    EXPECT_EQ(many.no_mipmap_levels(), 20);  // stored as asked
}

// The sampler state: the first validation sends it, a second one nothing, so
// that a value set behind the library stays.
void check_sampler_state() {
    // Creation already sends the defaults, so they can be read back without a validation here. The
    // minifying filter is plain GL_LINEAR, which samples level 0 alone.
    texture_all t(texture_all::pixel_type_rgba_ui8, 8, 8, 1, 0, 0);
    ASSERT_EQ(take_error(), GLenum(GL_NO_ERROR));
    EXPECT_EQ(parameter(t, GL_TEXTURE_WRAP_S), GL_CLAMP_TO_BORDER);
    EXPECT_EQ(parameter(t, GL_TEXTURE_WRAP_T), GL_CLAMP_TO_BORDER);
    EXPECT_EQ(parameter(t, GL_TEXTURE_WRAP_R), GL_CLAMP_TO_BORDER);
    EXPECT_EQ(parameter(t, GL_TEXTURE_MIN_FILTER), GL_LINEAR);
    EXPECT_EQ(parameter(t, GL_TEXTURE_MAG_FILTER), GL_LINEAR);
    EXPECT_EQ(parameter_fv(t, GL_TEXTURE_BORDER_COLOR), glm::vec4(0.0f));
    EXPECT_EQ(parameter_fv(t, GL_TEXTURE_MAX_ANISOTROPY_EXT).x, 1.0f);

    // A const view of the same object: what is written through t is what this validation compares
    // and sends.
    const texture_base& base = t;
    glBindTexture(GL_TEXTURE_2D, t.texture_info().texture_name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    base.validate_texture(false);
    EXPECT_EQ(parameter(t, GL_TEXTURE_WRAP_S), GL_REPEAT);

    // One changed axis sends all three.
    t.y_edge() = texture_base::edge_mirrored_repeat;
    base.validate_texture(false);
    EXPECT_EQ(parameter(t, GL_TEXTURE_WRAP_S), GL_CLAMP_TO_BORDER);
    EXPECT_EQ(parameter(t, GL_TEXTURE_WRAP_T), GL_MIRRORED_REPEAT);

    // Expects a GL whose limit is 16, and the write below uses that limit in full.
    EXPECT_EQ(t.max_anisotropy(), 16.0f);
    t.anisotropy() = 16.0f;
    // The two samplers combine: nearest within a level and linear between levels make
    // GL_NEAREST_MIPMAP_LINEAR. Magnification has no levels to blend, so it takes the first part
    // alone. These writes change just the object; GL sees them at the next validation.
    t.sampler() = texture_base::sampler_nearest;
    t.mipmap_sampler() = texture_base::mipmap_sampler_linear;
    t.border_color() = glm::vec4(0.25f, 0.5f, 0.75f, 1.0f);
    t.x_edge() = texture_base::edge_repeat;
    t.z_edge() = texture_base::edge_clamp_to_edge;
    base.validate_texture(false);
    EXPECT_EQ(parameter_fv(t, GL_TEXTURE_MAX_ANISOTROPY_EXT).x, 16.0f);
    EXPECT_EQ(parameter(t, GL_TEXTURE_MIN_FILTER), GL_NEAREST_MIPMAP_LINEAR);
    EXPECT_EQ(parameter(t, GL_TEXTURE_MAG_FILTER), GL_NEAREST);
    EXPECT_EQ(parameter_fv(t, GL_TEXTURE_BORDER_COLOR), glm::vec4(0.25f, 0.5f, 0.75f, 1.0f));
    EXPECT_EQ(parameter(t, GL_TEXTURE_WRAP_S), GL_REPEAT);
    EXPECT_EQ(parameter(t, GL_TEXTURE_WRAP_R), GL_CLAMP_TO_EDGE);

    // Values outside the enumerations send nothing for their axis or filter.
    t.x_edge() = texture_base::e_edge_type(7);
    t.mipmap_sampler() = texture_base::e_mipmap_sampler_type(5);
    // With the mipmap sampler out of range there is no minifying filter to form, so GL keeps the
    // earlier one, while the magnifying filter follows this change to linear.
    t.sampler() = texture_base::sampler_linear;
    base.validate_texture(false);
    EXPECT_EQ(parameter(t, GL_TEXTURE_WRAP_S), GL_REPEAT);
    EXPECT_EQ(parameter(t, GL_TEXTURE_MIN_FILTER), GL_NEAREST_MIPMAP_LINEAR);
    EXPECT_EQ(parameter(t, GL_TEXTURE_MAG_FILTER), GL_LINEAR);
    EXPECT_EQ(take_error(), GLenum(GL_NO_ERROR));
}

TEST(TextureSampler, StateReadBackWithDirectStateAccess) {
    // Without this entry point the test would silently repeat the one that goes through binds.
    ASSERT_NE(glTextureParameteriEXT, nullptr);
    check_sampler_state();
}

TEST(TextureSampler, StateReadBackThroughBinds) {
    // One integer entry point is removed, yet border color and anisotropy, which are floats, are
    // expected to arrive as well.
    without_entry_point no_i(__glewTextureParameteriEXT);
    check_sampler_state();
}

TEST(TextureSampler, EditsBindATextureUnitNeverAnImage) {
    without_entry_point no_i(__glewTextureParameteriEXT);
    texture_all plain(texture_all::pixel_type_rgba_ui8, 4, 4, 1, 1, 0);
    texture_all image(texture_all::pixel_type_rgba_ui8, 4, 4, 1, 1, texture_base::texture_flags_image_access_read);
    ASSERT_EQ(take_error(), GLenum(GL_NO_ERROR));
    // Its storage came with the default sampler state, through unit 0.
    EXPECT_EQ(parameter(image, GL_TEXTURE_MIN_FILTER), GL_LINEAR);
    // The read above left image bound. Binding plain makes it the bystander: an edit sent to
    // whatever is bound would change its filter instead, which the check on plain below would
    // show.
    glBindTexture(GL_TEXTURE_2D, plain.texture_info().texture_name);
    static_cast<texture_all&>(image).sampler() = texture_base::sampler_nearest;
    // Parameters are set on a texture unit's binding, so image has to be bound there although its
    // flags ask for image access.
    static_cast<const texture_base&>(image).validate_texture(false);
    EXPECT_EQ(parameter(image, GL_TEXTURE_MAG_FILTER), GL_NEAREST);
    EXPECT_EQ(parameter(plain, GL_TEXTURE_MAG_FILTER), GL_LINEAR);
    EXPECT_EQ(take_error(), GLenum(GL_NO_ERROR));
}

TEST(TextureSampler, BindsToTextureAndImageUnits) {
    texture_all image(texture_all::pixel_type_rgba_ui8, 4, 4, 1, 1, texture_base::texture_flags_image_access_read);
    texture_all layered(texture_all::pixel_type_rgba_ui8, 4, 4, 3, 1,
                        texture_all::texture_flags_is_array | texture_base::texture_flags_image_access_readwrite);
    texture_all volume(texture_all::pixel_type_rgba_ui8, 4, 4, 3, 1, texture_base::texture_flags_image_access_write);
    const texture_base& i = image;
    // Image units are read with the indexed query, so the active texture unit does not matter
    // here.
    auto image_binding = [](GLenum what, unsigned unit) {
        GLint v = -1;
        glGetIntegeri_v(what, unit, &v);
        return v;
    };
    // Flags of 0 leave the choice to those given at creation, so this goes to image unit 3,
    // read-only.
    i.bind(3, false, 0, 0);
    EXPECT_EQ(image_binding(GL_IMAGE_BINDING_NAME, 3), GLint(i.texture_info().texture_name));
    EXPECT_EQ(image_binding(GL_IMAGE_BINDING_ACCESS, 3), GL_READ_ONLY);
    EXPECT_EQ(image_binding(GL_IMAGE_BINDING_FORMAT, 3), GL_RGBA8);
    EXPECT_EQ(image_binding(GL_IMAGE_BINDING_LEVEL, 3), 0);
    // Flags of the call without image bits: a texture unit.
    i.bind(3, false, 1, 0);
    GLint unit3 = -1;
    // The binding query answers for the active unit, so unit 3 is made active first and unit 0
    // again afterwards, where the helpers bind.
    glActiveTexture(GL_TEXTURE3);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &unit3);
    glActiveTexture(GL_TEXTURE0);
    EXPECT_EQ(unit3, GLint(i.texture_info().texture_name));
    static_cast<const texture_base&>(layered).bind(4, false, 0, 0);
    EXPECT_EQ(image_binding(GL_IMAGE_BINDING_ACCESS, 4), GL_READ_WRITE);
    EXPECT_EQ(image_binding(GL_IMAGE_BINDING_LAYERED, 4), GL_TRUE);
    static_cast<const texture_base&>(volume).bind(5, false, 0, 0);
    EXPECT_EQ(image_binding(GL_IMAGE_BINDING_ACCESS, 5), GL_WRITE_ONLY);
    EXPECT_EQ(image_binding(GL_IMAGE_BINDING_LAYERED, 5), GL_FALSE);  // a 3D texture is not layered
    {
        // Without the direct bind the texture goes through the active unit, and bind leaves that
        // unit active. Unit 0 is set again before the block ends so that later tests start from
        // it.
        without_entry_point no_multi(__glewBindMultiTextureEXT);
        static_cast<const texture_base&>(volume).bind(2, false, 1, 0);
        GLint active = -1, bound = -1;
        glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
        glGetIntegerv(GL_TEXTURE_BINDING_3D, &bound);
        EXPECT_EQ(active, GL_TEXTURE2);
        EXPECT_EQ(bound, GLint(volume.texture_info().texture_name));
        glActiveTexture(GL_TEXTURE0);
    }
    EXPECT_EQ(texture_base::maximum_size() > 0, true);
    EXPECT_EQ(take_error(), GLenum(GL_NO_ERROR));
}

TEST(TextureSampler, MipmapsAreGeneratedOnEitherPath) {
    // Both passes create a fresh texture, so the second cannot read levels the first has
    // generated.
    for (bool direct : {true, false}) {
        SCOPED_TRACE(direct);
        texture_all t(texture_all::pixel_type_rgba_ui8, 4, 4, 1, 0, 0);
        const std::vector<unsigned char> white(4 * 4 * 4, 255);
        glBindTexture(GL_TEXTURE_2D, t.texture_info().texture_name);
        // Fills level 0 alone. Averaging white gives white, so the result does not depend on the
        // filter GL uses.
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 4, 4, GL_RGBA, GL_UNSIGNED_BYTE, white.data());
        if (direct) {
            t.generate_mipmaps();
        } else {
            without_entry_point no_dsa(__glewGenerateTextureMipmapEXT);
            t.generate_mipmaps();
        }
        // Starts as zeros, so 255 can come just from the read. Level 2 of 4 x 4 is a single pixel,
        // exactly these 4 bytes; level 1 would write 16 and overrun the array.
        unsigned char last[4] = {};
        glBindTexture(GL_TEXTURE_2D, t.texture_info().texture_name);
        glGetTexImage(GL_TEXTURE_2D, 2, GL_RGBA, GL_UNSIGNED_BYTE, last);
        EXPECT_EQ(last[0], 255);
        EXPECT_EQ(last[3], 255);
        EXPECT_EQ(take_error(), GLenum(GL_NO_ERROR));
    }
}

}  // namespace
}  // namespace Kelvo::OpenGL
