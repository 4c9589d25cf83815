/*
 * Exercises textures as drawing destinations against a live GL device, reading pixels back to
 * judge the result. Textures are attached to the colour slots of frame buffers held by a cache,
 * and an output target draws into those slots when a colour, a primitive or another target is
 * assigned to it. Beginning one target deactivates the previous one, so the tests depend on the
 * order of assignments. Helpers that change the read binding also update the device's record of
 * it, because the library relies on that record matching the GL. The last test writes a texture
 * from a compute routine instead.
 */
#include "kelvo/opengl/output_target.h"

#include "kelvo/opengl/device.h"
#include "kelvo/opengl/gl.h"
#include "kelvo/opengl/memory_target.h"
#include "kelvo/opengl/program.h"
#include "kelvo/opengl/program_variables.h"
#include "kelvo/opengl/texture_all.h"

#include <gtest/gtest.h>

#include <array>
#include <type_traits>
#include <utility>
#include <vector>

namespace Kelvo::OpenGL {
namespace {

// A target gives its cache entry back when destroyed, so two copies would both claim the same
// entry; a move passes it on instead.
static_assert(!std::is_copy_constructible_v<output::target> && std::is_nothrow_move_constructible_v<output::target>);

using rgba = std::array<int, 4>;
constexpr int rgba_ui8 = texture_all::pixel_type_rgba_ui8;

// The device is a fixture member, so it outlives the textures, caches and targets local to a test
// body, and they can still release their GL objects.
struct TextureTargets : ::testing::Test {
    device d;
    // A fatal failure here keeps the test body from running without a usable device.
    void SetUp() override { ASSERT_FALSE(d.error()); }

    // Level 0 of a 2-D texture, read back through the GL.
    static std::vector<rgba> read(const texture_all& t) {
        const int w = t.xres(0), h = t.yres(0);
        // Four bytes per pixel also make each row a multiple of four bytes, so the GL's default
        // pack alignment adds no padding.
        std::vector<unsigned char> bytes(std::size_t(w * h * 4));
        glBindTexture(GL_TEXTURE_2D, t.texture_info().texture_name);
        // A row length left over from elsewhere would space the rows differently and could write
        // past the end of the vector.
        glPixelStorei(GL_PACK_ROW_LENGTH, 0);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
        std::vector<rgba> out(std::size_t(w * h));
        for (std::size_t i = 0; i < out.size(); ++i)
            out[i] = {bytes[4 * i], bytes[4 * i + 1], bytes[4 * i + 2], bytes[4 * i + 3]};
        return out;
    }
    // Rows are stored one after another from y = 0, so (3, 3) in a 16 wide texture is element 3 *
    // 16 + 3 = 51. Each call reads the whole level again.
    static rgba at(const texture_all& t, int x, int y) { return read(t)[std::size_t(y * t.xres(0) + x)]; }
    static GLint attached(GLuint frame_buffer, unsigned int point) {
        GLint name = 0;
        // Queries through the read binding, which leaves the draw binding of the active
        // destination alone.
        glBindFramebuffer(GL_READ_FRAMEBUFFER, frame_buffer);
        glGetFramebufferAttachmentParameteriv(GL_READ_FRAMEBUFFER, point, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &name);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        device::current_state().m_read_frame_buffer = 0;
        return name;
    }
};

TEST_F(TextureTargets, CacheSlotsFollowTexturesAndLayers) {
    memory::target cache;
    texture_all a(rgba_ui8, 16, 16, 1, 1, 0), b(rgba_ui8, 16, 16, 1, 1, 0);
    texture_all half(texture_all::pixel_type_rgba_f16, 16, 16, 1, 1, 0);
    texture_all volume(rgba_ui8, 16, 16, 4, 1, 0);
    const std::uint64_t ha = cache.alloc(a.subrect()), hb = cache.alloc(b.subrect());
    ASSERT_EQ(cache.frame_buffers().size(), 1u);
    const GLuint fbo = cache.get_data(ha)->m_frame_buffer;
    EXPECT_EQ(cache.get_data(hb)->m_draw_buffers[0], unsigned(GL_COLOR_ATTACHMENT1));
    EXPECT_EQ(attached(fbo, GL_COLOR_ATTACHMENT0), GLint(a.texture_info().texture_name));
    EXPECT_EQ(attached(fbo, GL_COLOR_ATTACHMENT1), GLint(b.texture_info().texture_name));
    // Another internal format: a frame buffer of its own.
    const std::uint64_t hh = cache.alloc(half.subrect());
    EXPECT_NE(cache.get_data(hh)->m_frame_buffer, fbo);
    // Slices of a volume: one slot per z offset, shared by equal ones.
    const std::uint64_t s0 = cache.alloc(volume.subrect(0, 0, 0, 16, 16, 1, 0));
    const std::uint64_t s2 = cache.alloc(volume.subrect(0, 0, 2, 16, 16, 1, 0));
    // Equal texture and z offset give the same attachment point as s2, yet a handle of its own, so
    // both handles are freed below.
    const std::uint64_t s2b = cache.alloc(volume.subrect(0, 0, 2, 16, 16, 1, 0));
    EXPECT_EQ(cache.get_data(s0)->m_desc, cache.get_data(ha)->m_desc);  // same size and format
    EXPECT_EQ(cache.get_data(s0)->m_draw_buffers[0], unsigned(GL_COLOR_ATTACHMENT2));
    EXPECT_EQ(cache.get_data(s2)->m_draw_buffers[0], unsigned(GL_COLOR_ATTACHMENT3));
    EXPECT_EQ(cache.get_data(s2b)->m_draw_buffers[0], unsigned(GL_COLOR_ATTACHMENT3));
    // Starts at a value no layer can have, so a query that fails cannot pass for layer 2.
    GLint layer = -1;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
    glGetFramebufferAttachmentParameteriv(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT3,
                                          GL_FRAMEBUFFER_ATTACHMENT_TEXTURE_LAYER, &layer);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    EXPECT_EQ(layer, 2);
    for (std::uint64_t h : {ha, hb, hh, s0, s2, s2b}) cache.free(h);
    // The GL keeps an error pending until it is read, so one check at the end covers the calls of
    // the whole test.
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(TextureTargets, DrawThenSampleTheFirstTarget) {
    texture_all colour(rgba_ui8, 16, 16, 1, 1, 0), second(rgba_ui8, 16, 16, 1, 1, 0);
    // The order of the arguments sets the order of the draw buffers: fragment output 0 goes to the
    // first texture, output 1 to the second.
    output::target t(colour, second);
    EXPECT_EQ(t.xres(), 16);
    EXPECT_EQ(t.no_draw_buffers(), 2);
    t = glm::vec3(0, 0, 1);  // clears both attachments, alpha 1
    EXPECT_EQ(at(colour, 3, 3), (rgba{0, 0, 255, 255}));
    EXPECT_EQ(at(second, 3, 3), (rgba{0, 0, 255, 255}));

    // Maps clip positions -1 to 1 onto uv 0 to 1, so the centre of pixel x in a 16 wide target has
    // uv.x = (x + 0.5) / 16.
    program::routine::vertex vs{"#version 330\nin vec2 pos; out vec2 uv;\n"
                                "void main() { uv = pos * 0.5 + 0.5; gl_Position = vec4(pos, 0.0, 1.0); }"};
    program::routine::fragment fs{"#version 330\nuniform vec4 tint; in vec2 uv;\n"
                                  "layout(location = 0) out vec4 a; layout(location = 1) out vec4 b;\n"
                                  "void main() { a = tint; b = vec4(uv.x < 0.5 ? 1.0 : 0.0, 1.0, 0.0, 1.0); }"};
    program::routine r(vs, fs);
    ASSERT_EQ(r.errors(), nullptr) << r.errors();
    const glm::vec2 six[6] = {{-1, -1}, {1, -1}, {1, 1}, {-1, -1}, {1, 1}, {-1, 1}};
    program::variables v;
    v["pos"] = std::pair<const glm::vec2*, int>(six, 6);
    v["tint"] = glm::vec4(1, 0, 0, 1);
    t = output::triangles(r, v, "pos");
    EXPECT_EQ(at(colour, 0, 0), (rgba{255, 0, 0, 255}));
    EXPECT_EQ(at(colour, 15, 15), (rgba{255, 0, 0, 255}));
    // Pixel 2 has uv.x = 2.5 / 16, about 0.16, which is below 0.5 and gives red plus green; pixel
    // 13 has about 0.84 and gives green alone.
    EXPECT_EQ(at(second, 2, 8), (rgba{255, 255, 0, 255}));
    EXPECT_EQ(at(second, 13, 8), (rgba{0, 255, 0, 255}));

    // Scissor and viewport wait for the next draw.
    t.viewport() = glm::ivec4(0, 0, 8, 16);
    // Rectangles are given as two corners. The viewport squeezes the quad into the left half and
    // the scissor keeps the lower half, so only x < 8 with y < 8 turns white.
    t.scissor_rect() = glm::ivec4(0, 0, 16, 8);
    t.scissor_enabled() = true;
    v["tint"] = glm::vec4(1, 1, 1, 1);
    EXPECT_EQ(at(colour, 2, 2), (rgba{255, 0, 0, 255}));
    t = output::triangles(r, v, "pos");
    EXPECT_EQ(at(colour, 2, 2), (rgba{255, 255, 255, 255}));    // inside both
    EXPECT_EQ(at(colour, 12, 2), (rgba{255, 0, 0, 255}));       // outside the viewport
    EXPECT_EQ(at(colour, 2, 12), (rgba{255, 0, 0, 255}));       // outside the scissor
    // Both settings persist between draws, so they are undone and the quad redrawn to leave the
    // first texture wholly red for the sampling and copying below.
    t.scissor_enabled() = false;
    t.viewport() = glm::ivec4(0, 0, 16, 16);
    v["tint"] = glm::vec4(1, 0, 0, 1);
    t = output::triangles(r, v, "pos");

    // A second draw samples the first target's texture through a sampler.
    texture_all result(rgba_ui8, 16, 16, 1, 1, 0);
    output::target u(result);
    // The swizzle turns the sampled (1, 0, 0, 1) into (0, 0, 1, 1), so blue proves the texel came
    // from the texture and went through this shader.
    program::routine::fragment sample{"#version 330\nuniform sampler2D src; in vec2 uv; out vec4 o;\n"
                                      "void main() { o = texture(src, uv).gbra; }"};
    program::routine r2(vs, sample);
    ASSERT_EQ(r2.errors(), nullptr) << r2.errors();
    ASSERT_EQ(r2.samplers().size(), 1u);
    program::variables v2;
    v2["pos"] = std::pair<const glm::vec2*, int>(six, 6);
    colour.sampler() = texture_base::sampler_nearest;
    v2["src"] = colour;
    // Beginning u ends t, so the texture being sampled is no longer attached to the frame buffer
    // being drawn to.
    u = output::triangles(r2, v2, "pos");
    EXPECT_FALSE(t.is_active());
    EXPECT_EQ(at(result, 5, 5), (rgba{0, 0, 255, 255}));  // red moved to blue by the swizzle

    // Copies between targets filter only when scaled.
    texture_all wide(rgba_ui8, 32, 16, 1, 1, 0);
    output::target w(wide);
    w = glm::vec4(0, 0, 0, 0);
    w.subrect(0, 0, 16, 16) = t;  // equal size: exact
    // The source has two attachments and the copy takes the first: the second texture holds yellow
    // at this pixel, not red.
    EXPECT_EQ(at(wide, 7, 7), (rgba{255, 0, 0, 255}));
    EXPECT_EQ(at(wide, 20, 7), (rgba{0, 0, 0, 0}));
    // Made while `w` is active: the cache's binding does not take w's place.
    output::target from_second(second);
    w = from_second;  // 16 wide into 32: the colour edge at x = 8 spreads over a filtered band
    // The centre of pixel 15 maps to 15.5 / 2 = 7.75 in the source, a quarter of the way from
    // texel 7 (red 255) to texel 8 (red 0), so about 191. An unfiltered copy would give exactly
    // 255 or 0.
    const int band = at(wide, 15, 8)[0];
    EXPECT_GT(band, 0);
    EXPECT_LT(band, 255);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(TextureTargets, TargetsShareAGivenCacheAndMove) {
    // Declared outside the block below so that it outlives the targets, which return their entries
    // to it when destroyed.
    memory::target cache;
    texture_all a(rgba_ui8, 8, 8, 1, 1, 0), b(rgba_ui8, 8, 8, 1, 1, 0);
    {
        output::target ta(cache, a), tb(cache, b);
        // Equal size and format put both textures in one frame buffer; the draw buffers alone
        // decide which of them a target writes.
        EXPECT_EQ(ta.frame_buffer(), tb.frame_buffer());
        EXPECT_EQ(ta.cache(), &cache);
        EXPECT_EQ(tb.draw_buffers()[0], unsigned(GL_COLOR_ATTACHMENT1));
        tb = glm::vec4(0, 1, 0, 1);
        EXPECT_EQ(at(b, 1, 1), (rgba{0, 255, 0, 255}));
        // Moving keeps the active destination and the entry; the source holds none.
        output::target moved(std::move(tb));
        EXPECT_TRUE(moved.is_active());
        EXPECT_FALSE(tb.is_active());
        EXPECT_EQ(tb.cache(), nullptr);
        // The device refers to the active destination by address, so the move has to redirect it
        // to the new object.
        EXPECT_EQ(device::current_state().m_active_output, &moved);
        moved = glm::vec4(1, 0, 1, 1);
        EXPECT_EQ(at(b, 1, 1), (rgba{255, 0, 255, 255}));
    }
    // Both entries were returned: the slots are free for the next textures.
    ASSERT_EQ(cache.frame_buffers().size(), 1u);
    for (const memory::target::slot& s : cache.frame_buffers()[0]->m_slots) EXPECT_TRUE(s.unused());
    // The moved-to target was still active when the block ended; its destruction also cleared the
    // device's pointer to it.
    EXPECT_EQ(device::current_state().m_active_output, nullptr);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(TextureTargets, AComputeRoutineWritesThroughAnImageBinding) {
    texture_all image(rgba_ui8, 16, 16, 1, 1, 0);
    output::target t(image);
    // Starts from zero in all channels, so the 255 alpha checked later can only come from the
    // compute routine.
    t = glm::vec4(0, 0, 0, 0);
    program::routine::compute cs{{"#version 430\nlayout(local_size_x = 8, local_size_y = 8) in;\n"
                                  "layout(rgba8) uniform writeonly image2D img;\n"
                                  "void main() { ivec2 p = ivec2(gl_GlobalInvocationID.xy);\n"
                                  "  imageStore(img, p, vec4(p.x < 8 ? 1.0 : 0.0, 0.5, 1.0, 1.0)); }"},
                                 glm::ivec3(8, 8, 1)};
    program::routine r(cs);
    ASSERT_EQ(r.errors(), nullptr) << r.errors();
    program::variables v;
    v["img"] = program::variables::image_write_only(image);
    // Two by two groups of 8 x 8 invocations cover the 16 x 16 image. The pixels read below, (3,
    // 12) and (12, 3), lie in different groups, neither of them the first.
    program::compute(r, v, glm::ivec2(2, 2));
    // Image stores are not ordered with later texture reads by themselves; without this barrier
    // glGetTexImage may return the old contents.
    glMemoryBarrier(GL_TEXTURE_UPDATE_BARRIER_BIT);
    const rgba left = at(image, 3, 12), right = at(image, 12, 3);
    EXPECT_EQ(left[0], 255);
    EXPECT_EQ(right[0], 0);
    // 0.5 * 255 is 127.5, which may be stored as 127 or 128.
    EXPECT_NEAR(left[1], 128, 1);
    EXPECT_EQ(right[3], 255);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

}  // namespace
}  // namespace Kelvo::OpenGL
