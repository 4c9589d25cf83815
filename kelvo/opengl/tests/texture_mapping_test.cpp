// The mapping slots on a GL that can map texture levels. Mesa cannot, so
// the test's own functions stand in for the three mapping entry points and
// log what reaches them; the layout parameter, which Mesa would refuse, is
// logged instead of sent.
#include "kelvo/opengl/tests/texture_environment.h"
#include "kelvo/opengl/texture.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace Kelvo::OpenGL {
namespace {

using testing::replaced_entry_point;
using testing::take_error;

struct call {
    enum kind { map, unmap, sync, layout, storage } what;
    GLuint texture;
    GLint level;
    GLbitfield access;
    bool texture_alive;
    bool operator==(const call& o) const {
        return what == o.what && texture == o.texture && level == o.level && access == o.access;
    }
};

std::vector<call> g_log;
GLenum g_layout = GL_LAYOUT_LINEAR_INTEL;
unsigned char g_pixels[64 * 32 * 4];
PFNGLTEXTUREPARAMETERIEXTPROC g_real_parameter = nullptr;
PFNGLTEXSTORAGE2DPROC g_real_storage = nullptr;

void* GLAPIENTRY fake_map(GLuint texture, GLint level, GLbitfield access, GLint* stride, GLenum* layout) {
    g_log.push_back({call::map, texture, level, access, true});
    *stride = 256;
    *layout = g_layout;
    return g_pixels;
}
void GLAPIENTRY fake_unmap(GLuint texture, GLint level) {
    g_log.push_back({call::unmap, texture, level, 0, glIsTexture(texture) == GL_TRUE});
}
void GLAPIENTRY fake_sync(GLuint texture) { g_log.push_back({call::sync, texture, 0, 0, true}); }
void GLAPIENTRY logged_parameter(GLuint texture, GLenum target, GLenum pname, GLint value) {
    if (pname == GL_TEXTURE_MEMORY_LAYOUT_INTEL) {
        g_log.push_back({call::layout, texture, value, 0, true});
        return;
    }
    g_real_parameter(texture, target, pname, value);
}
void GLAPIENTRY logged_storage(GLenum target, GLsizei levels, GLenum format, GLsizei w, GLsizei h) {
    g_log.push_back({call::storage, 0, levels, 0, true});
    g_real_storage(target, levels, format, w, h);
}

struct mapping_gl : ::testing::Test {
    replaced_entry_point<PFNGLMAPTEXTURE2DINTELPROC> map{__glewMapTexture2DINTEL, fake_map};
    replaced_entry_point<PFNGLUNMAPTEXTURE2DINTELPROC> unmap{__glewUnmapTexture2DINTEL, fake_unmap};
    replaced_entry_point<PFNGLSYNCTEXTUREINTELPROC> sync{__glewSyncTextureINTEL, fake_sync};
    replaced_entry_point<PFNGLTEXTUREPARAMETERIEXTPROC> parameter{__glewTextureParameteriEXT, logged_parameter};
    replaced_entry_point<PFNGLTEXSTORAGE2DPROC> storage{__glewTexStorage2D, logged_storage};
    mapping_gl() {
        g_real_parameter = parameter.saved();
        g_real_storage = storage.saved();
        g_log.clear();
        g_layout = GL_LAYOUT_LINEAR_INTEL;
    }
    ~mapping_gl() override { EXPECT_EQ(take_error(), GLenum(GL_NO_ERROR)); }
};

TEST_F(mapping_gl, SlotsAreSetUpAndTheLayoutPrecedesTheStorage) {
    texture_all t(texture_all::pixel_type_rgba_ui8, 64, 32, 1, 3, texture_all::texture_flags_support_memory_mapping);
    const GLuint name = t.texture_info().texture_name;
    const texture_base& base = t;
    EXPECT_EQ(base.flags(), texture_all::texture_flags_support_memory_mapping);
    ASSERT_EQ(g_log.size(), 2u);
    EXPECT_EQ(g_log[0], (call{call::layout, name, GL_LAYOUT_LINEAR_INTEL, 0, true}));
    EXPECT_EQ(g_log[1].what, call::storage);
    struct slot {
        int w, h;
    };
    const slot slots[] = {{64, 32}, {32, 16}, {16, 8}};
    for (int l = 0; l < 3; ++l) {
        EXPECT_TRUE(t.memory_mapped(l).supported());
        EXPECT_EQ(t.memory_mapped(l).texture_name(), name);
        EXPECT_EQ(t.memory_mapped(l).xres(), slots[l].w);
        EXPECT_EQ(t.memory_mapped(l).yres(), slots[l].h);
        EXPECT_EQ(t.memory_mapped(l).level(), l);
    }
    EXPECT_FALSE(t.memory_mapped(3).supported());
    EXPECT_EQ(t.memory_mapped(3).texture_name(), 0u);
    // The layout goes once: a later validation does not send it again.
    t.sampler() = texture_base::sampler_nearest;
    base.validate_texture(false);
    EXPECT_EQ(g_log.size(), 2u);

    // External storage sets nothing up, the mapping bit notwithstanding.
    texture_all outside(texture_all::pixel_type_rgba_ui8, 8, 8, 1, 1,
                        texture_all::texture_flags_support_memory_mapping | texture_all::texture_flags_external_storage);
    EXPECT_FALSE(outside.memory_mapped(0).supported());
    EXPECT_EQ(g_log.size(), 2u);
}

TEST_F(mapping_gl, MapKeepsAMappingThatServesTheAccess) {
    texture_all t(texture_all::pixel_type_rgba_ui8, 64, 32, 1, 3, texture_all::texture_flags_support_memory_mapping);
    const GLuint name = t.texture_info().texture_name;
    g_log.clear();
    const texture_mapped& s0 = t.memory_mapped(0);
    ASSERT_TRUE(s0.map(texture_mapped::map_read_write));
    EXPECT_EQ(s0.p_data(), g_pixels);
    EXPECT_EQ(s0.stride(), 256);
    EXPECT_TRUE(s0.map(texture_mapped::map_read));  // served by the mapping
    EXPECT_TRUE(s0.map(texture_mapped::map_write));
    ASSERT_EQ(g_log.size(), 1u);
    EXPECT_EQ(g_log[0], (call{call::map, name, 0, GL_MAP_READ_BIT | GL_MAP_WRITE_BIT, true}));

    const texture_mapped& s1 = t.subrect(0, 0, 0, 32, 16, 1, 1).memory_mapped();
    ASSERT_TRUE(s1.map(texture_mapped::map_read));
    ASSERT_TRUE(s1.map(texture_mapped::map_write));  // another access: mapped again, write only
    s1.sync();
    s1.unmap();
    s1.unmap();
    s1.sync();
    const std::vector<call> expected = {
        {call::map, name, 0, GL_MAP_READ_BIT | GL_MAP_WRITE_BIT, true},
        {call::map, name, 1, GL_MAP_READ_BIT, true},
        {call::unmap, name, 1, 0, true},
        {call::map, name, 1, GL_MAP_WRITE_BIT, true},
        {call::sync, name, 0, 0, true},
        {call::unmap, name, 1, 0, true},
    };
    EXPECT_EQ(g_log, expected);
    EXPECT_EQ(s1.p_data(), nullptr);
    EXPECT_EQ(s1.stride(), 0);
}

TEST_F(mapping_gl, AMappingWithoutALinearLayoutIsReleasedAtOnce) {
    texture_all t(texture_all::pixel_type_rgba_ui8, 64, 32, 1, 3, texture_all::texture_flags_support_memory_mapping);
    const GLuint name = t.texture_info().texture_name;
    g_log.clear();
    g_layout = GL_LAYOUT_DEFAULT_INTEL;
    const texture_mapped& s2 = t.memory_mapped(2);
    EXPECT_FALSE(s2.map(texture_mapped::map_read));
    EXPECT_EQ(s2.p_data(), nullptr);
    EXPECT_FALSE(s2.map(texture_mapped::map_read));  // GL is asked again
    g_layout = GL_LAYOUT_LINEAR_CPU_CACHED_INTEL;
    EXPECT_TRUE(s2.map(texture_mapped::map_read));
    const std::vector<call> expected = {
        {call::map, name, 2, GL_MAP_READ_BIT, true}, {call::unmap, name, 2, 0, true},
        {call::map, name, 2, GL_MAP_READ_BIT, true}, {call::unmap, name, 2, 0, true},
        {call::map, name, 2, GL_MAP_READ_BIT, true},
    };
    EXPECT_EQ(g_log, expected);
}

TEST_F(mapping_gl, LiveMappingsAreReleasedBeforeTheTexture) {
    GLuint name = 0;
    {
        texture_all t(texture_all::pixel_type_rgba_ui8, 64, 32, 1, 5, texture_all::texture_flags_support_memory_mapping);
        name = t.texture_info().texture_name;
        ASSERT_TRUE(t.memory_mapped(3).map(texture_mapped::map_read));
        ASSERT_TRUE(t.memory_mapped(1).map(texture_mapped::map_read));
        g_log.clear();
    }
    ASSERT_EQ(g_log.size(), 2u);
    EXPECT_EQ(g_log[0], (call{call::unmap, name, 3, 0, true}));  // the last slot first
    EXPECT_EQ(g_log[1], (call{call::unmap, name, 1, 0, true}));
    EXPECT_TRUE(g_log[0].texture_alive && g_log[1].texture_alive);
    EXPECT_FALSE(glIsTexture(name));

    // A moved slot releases its mapping once, from its new owner.
    texture_all u(texture_all::pixel_type_rgba_ui8, 64, 32, 1, 1, texture_all::texture_flags_support_memory_mapping);
    ASSERT_TRUE(u.memory_mapped(0).map(texture_mapped::map_read));
    g_log.clear();
    {
        texture_mapped moved(std::move(u.memory_mapped(0)));
        EXPECT_EQ(u.memory_mapped(0).p_data(), nullptr);
        EXPECT_EQ(moved.p_data(), g_pixels);
    }
    EXPECT_EQ(g_log.size(), 1u);
}

TEST_F(mapping_gl, LevelsPastTheLastSlotHaveNone) {
    texture_all t(texture_all::pixel_type_rgba_ui8, 64, 64, 1, 40, texture_all::texture_flags_support_memory_mapping);
    EXPECT_EQ(take_error(), GLenum(GL_INVALID_OPERATION));  // more levels than the chain
    EXPECT_TRUE(t.memory_mapped(31).supported());
    EXPECT_EQ(t.memory_mapped(31).level(), 31);
    EXPECT_FALSE(t.memory_mapped(32).supported());
    EXPECT_FALSE(t.memory_mapped(39).map(texture_mapped::map_read));
}

}  // namespace
}  // namespace Kelvo::OpenGL
