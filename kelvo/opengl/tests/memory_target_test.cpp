#include "kelvo/opengl/memory_target.h"

#include "kelvo/opengl/device.h"
#include "kelvo/opengl/gl.h"
#include "kelvo/opengl/output.h"

#include <gtest/gtest.h>

#include <type_traits>

namespace Kelvo::OpenGL::memory {
namespace {

static_assert(!std::is_copy_constructible_v<target> && std::is_nothrow_move_constructible_v<target>);

struct colour_buffer : render_target_base {
    colour_buffer(unsigned int format, int xres, int yres) : render_target_base(format, xres, yres) {}
};

struct FrameBufferCache : ::testing::Test {
    device d;
    void SetUp() override { ASSERT_FALSE(d.error()); }

    static std::vector<unsigned int> draw_buffers(const target& t, std::uint64_t h) {
        const target::target_data* e = t.get_data(h);
        return {e->m_draw_buffers, e->m_draw_buffers + e->m_no_draw_buffers};
    }
    static GLint attached(GLuint frame_buffer, unsigned int point) {
        GLint previous = 0, name = 0;
        glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previous);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, frame_buffer);
        glGetFramebufferAttachmentParameteriv(GL_READ_FRAMEBUFFER, point, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &name);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(previous));
        return name;
    }
    static GLint draw_binding() {
        GLint v = 0;
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &v);
        return v;
    }
};

TEST_F(FrameBufferCache, RequestsShareFrameBuffersOfOneSizeAndFormat) {
    target cache;
    ASSERT_GE(cache.max_color_attachments(), 8);
    colour_buffer a(GL_RGBA8, 16, 16), b(GL_RGBA8, 16, 16), other_size(GL_RGBA8, 8, 16), other_format(GL_RGBA16F, 16, 16);
    const render_target_base* pa = &a;
    const render_target_base* pb = &b;

    // The same surface twice: one attachment point with two users.
    const std::uint64_t h1 = cache.alloc(&pa, 1), h2 = cache.alloc(&pa, 1);
    EXPECT_NE(h1, h2);
    ASSERT_EQ(cache.frame_buffers().size(), 1u);
    const target::frame_buffer_desc& fb = *cache.frame_buffers()[0];
    EXPECT_EQ(draw_buffers(cache, h1), std::vector<unsigned int>{GL_COLOR_ATTACHMENT0});
    EXPECT_EQ(draw_buffers(cache, h2), std::vector<unsigned int>{GL_COLOR_ATTACHMENT0});
    EXPECT_EQ(fb.m_slots[0].m_users, 2u);
    EXPECT_EQ(cache.get_data(h1)->m_frame_buffer, fb.m_frame_buffer);
    EXPECT_EQ(cache.get_data(h1)->m_xres, 16);
    cache.free(h2);
    EXPECT_EQ(fb.m_slots[0].m_render_target, &a);  // still in use

    // Another surface of that size and format: the next attachment point.
    const std::uint64_t h3 = cache.alloc(&pb, 1);
    EXPECT_EQ(cache.frame_buffers().size(), 1u);
    EXPECT_EQ(draw_buffers(cache, h3), std::vector<unsigned int>{GL_COLOR_ATTACHMENT1});
    EXPECT_EQ(attached(fb.m_frame_buffer, GL_COLOR_ATTACHMENT1), GLint(b.render_buffer()));

    // Another size or format: frame buffers of their own.
    const render_target_base* po = &other_size;
    const render_target_base* pf = &other_format;
    const std::uint64_t h4 = cache.alloc(&po, 1), h5 = cache.alloc(&pf, 1);
    EXPECT_EQ(cache.frame_buffers().size(), 3u);
    EXPECT_NE(cache.get_data(h4)->m_frame_buffer, cache.get_data(h5)->m_frame_buffer);

    // A pair is keyed by its first surface alone.
    const render_target_base* pair[2] = {&b, &other_size};
    const std::uint64_t h6 = cache.alloc(pair, 2);
    EXPECT_EQ(cache.get_data(h6)->m_desc, &fb);
    EXPECT_EQ(draw_buffers(cache, h6), (std::vector<unsigned int>{GL_COLOR_ATTACHMENT1, GL_COLOR_ATTACHMENT2}));
    EXPECT_EQ(fb.m_slots[1].m_users, 2u);
    for (std::uint64_t h : {h1, h3, h4, h5, h6}) cache.free(h);
    cache.free(h6);  // freed already: nothing happens
    EXPECT_TRUE(fb.m_slots[0].unused());
    EXPECT_TRUE(fb.m_slots[1].unused());
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(FrameBufferCache, AFreedSlotTakesTheNextSurface) {
    target cache;
    colour_buffer a(GL_RGBA8, 16, 16), b(GL_RGBA8, 16, 16);
    const render_target_base* pa = &a;
    const render_target_base* pb = &b;
    cache.free(cache.alloc(&pa, 1));
    const std::uint64_t h = cache.alloc(&pb, 1);
    EXPECT_EQ(draw_buffers(cache, h), std::vector<unsigned int>{GL_COLOR_ATTACHMENT0});
    EXPECT_EQ(attached(cache.get_data(h)->m_frame_buffer, GL_COLOR_ATTACHMENT0), GLint(b.render_buffer()));
    EXPECT_EQ(cache.error(), nullptr);  // whatever is bound is complete
    EXPECT_EQ(b.zres(), 1);

    // More surfaces than attachment points: the surplus draws nowhere.
    std::vector<colour_buffer*> many;
    std::vector<const render_target_base*> list;
    for (int i = 0; i <= cache.max_color_attachments(); ++i) {
        many.push_back(new colour_buffer(GL_RGBA8, 4, 4));
        list.push_back(many.back());
    }
    const std::uint64_t full = cache.alloc(list.data(), int(list.size()));
    const std::vector<unsigned int> got = draw_buffers(cache, full);
    EXPECT_EQ(got.back(), unsigned(GL_NONE));
    EXPECT_EQ(got.front(), unsigned(GL_COLOR_ATTACHMENT0));
    cache.free(full);
    for (colour_buffer* c : many) delete c;
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(FrameBufferCache, BindingsStayWithTheDeviceState) {
    target cache;
    colour_buffer a(GL_RGBA8, 16, 16), b(GL_RGBA8, 16, 16);
    const render_target_base* pa = &a;
    const render_target_base* pb = &b;
    // Before the library has bound a draw frame buffer, the cache's stays
    // bound and the device state knows it.
    ASSERT_EQ(device::current_state().m_draw_frame_buffer, 0xFFFFFFFFu);
    const std::uint64_t h = cache.alloc(&pa, 1);
    const GLuint fbo = cache.get_data(h)->m_frame_buffer;
    EXPECT_EQ(draw_binding(), GLint(fbo));
    EXPECT_EQ(device::current_state().m_draw_frame_buffer, fbo);
    // The next destination to begin binds its own frame buffer again.
    output::front f(d.hdc(), glm::ivec2(16, 16));
    f = glm::vec3(0, 0, 0);
    EXPECT_EQ(draw_binding(), 0);
    // Attaching while it is active gives its binding back, so its next
    // clear still reaches the window's buffer.
    const std::uint64_t hb = cache.alloc(&pb, 1);
    EXPECT_EQ(cache.get_data(hb)->m_frame_buffer, fbo);
    EXPECT_EQ(draw_binding(), 0);
    EXPECT_EQ(device::current_state().m_draw_frame_buffer, 0u);
    f = glm::vec3(1, 0, 0);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    device::current_state().m_read_frame_buffer = 0;
    glReadBuffer(GL_FRONT);
    unsigned char p[4] = {};
    glReadPixels(4, 4, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    EXPECT_EQ(p[0], 255);

    // A request whose surfaces are all attached makes no binding at all.
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo);  // behind the library's back
    const std::uint64_t again = cache.alloc(&pa, 1);
    EXPECT_EQ(draw_binding(), GLint(fbo));
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    cache.free(again);
    cache.free(hb);
    cache.free(h);

    // Moving hands the frame buffers over; entries left are released with the cache.
    target moved(std::move(cache));
    EXPECT_TRUE(cache.frame_buffers().empty());
    EXPECT_EQ(moved.frame_buffers().size(), 1u);
    moved.alloc(&pa, 1);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

}  // namespace
}  // namespace Kelvo::OpenGL::memory
