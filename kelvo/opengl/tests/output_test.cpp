#include "kelvo/opengl/output.h"

#include "kelvo/opengl/device.h"
#include "kelvo/opengl/gl.h"
#include "kelvo/opengl/program.h"
#include "kelvo/opengl/program_variables.h"

#include <gtest/gtest.h>

#include <array>
#include <utility>

namespace Kelvo::OpenGL::output {
namespace {

namespace pg = platform::gl;

struct Outputs : ::testing::Test {
    device d;
    HDC dc() const { return d.hdc(); }
    void SetUp() override { ASSERT_FALSE(d.error()); }

    // The RGBA bytes of one pixel of the buffer the destination selects.
    static std::array<int, 4> pixel(GLenum buffer, int x, int y) {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        device::current_state().m_read_frame_buffer = 0;
        glReadBuffer(buffer);
        unsigned char p[4] = {};
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
        return {p[0], p[1], p[2], p[3]};
    }
    static GLint integer(GLenum what) {
        GLint v = 0;
        glGetIntegerv(what, &v);
        return v;
    }
};

TEST_F(Outputs, ClearsGiveTheirColourAndAlphaOneForThreeComponents) {
    back b(dc(), glm::ivec2(32, 32));
    b = glm::vec4(0, 0, 1, 0);
    EXPECT_EQ(pixel(GL_BACK, 5, 5), (std::array<int, 4>{0, 0, 255, 0}));
    b = glm::vec3(1, 0, 0);
    EXPECT_TRUE(b.is_active());
    EXPECT_EQ(pixel(GL_BACK, 5, 5), (std::array<int, 4>{255, 0, 0, 255}));
    EXPECT_EQ(integer(GL_DRAW_BUFFER), GL_BACK);
    GLint v[4];
    glGetIntegerv(GL_VIEWPORT, v);
    EXPECT_EQ(glm::ivec4(v[0], v[1], v[2], v[3]), glm::ivec4(0, 0, 32, 32));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(Outputs, BeginningAnotherEndsTheActiveOneOnce) {
    const std::uint64_t swaps = pg::swap_count(dc());
    back first(dc(), glm::ivec2(16, 16)), second(dc(), glm::ivec2(16, 16));
    first.begin();
    second.begin();  // ends the first: its buffers swap
    EXPECT_FALSE(first.is_active());
    EXPECT_TRUE(second.is_active());
    EXPECT_EQ(pg::swap_count(dc()), swaps + 1);
    EXPECT_EQ(device::current_state().m_active_output, &second);
    // An ended destination is not ended again when the next one begins.
    second.end();
    EXPECT_EQ(pg::swap_count(dc()), swaps + 2);
    first.begin();
    EXPECT_EQ(pg::swap_count(dc()), swaps + 2);
    {
        back active(dc(), glm::ivec2(16, 16)), idle(dc(), glm::ivec2(16, 16));
        active.begin();
        EXPECT_EQ(pg::swap_count(dc()), swaps + 3);  // `first` ended
    }
    // Destroying the active one swapped it; the idle one did nothing.
    EXPECT_EQ(pg::swap_count(dc()), swaps + 4);
    EXPECT_EQ(device::current_state().m_active_output, nullptr);
}

TEST_F(Outputs, ReBeginningRebindsNothing) {
    front f(dc(), glm::ivec2(16, 16));
    f.begin();
    EXPECT_EQ(integer(GL_DRAW_BUFFER), GL_FRONT);
    f.end();
    // Bindings made behind the library stay when the same destination begins again.
    GLuint fbo = 0;
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo);
    f.begin();
    EXPECT_TRUE(f.is_active());
    EXPECT_EQ(integer(GL_DRAW_FRAMEBUFFER_BINDING), GLint(fbo));
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glDrawBuffer(GL_BACK);
    f.begin();  // active already
    EXPECT_EQ(integer(GL_DRAW_BUFFER), GL_BACK);
    glDeleteFramebuffers(1, &fbo);

    // Another destination in between: the frame buffer and draw buffer are set again.
    back b(dc(), glm::ivec2(16, 16));
    b.begin();
    EXPECT_EQ(integer(GL_DRAW_BUFFER), GL_BACK);
    f.begin();
    EXPECT_EQ(integer(GL_DRAW_BUFFER), GL_FRONT);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(Outputs, VariableKindsPickTheirBufferAndEnd) {
    const std::uint64_t swaps = pg::swap_count(dc());
    struct row {
        int type;
        GLenum buffer;
        std::uint64_t swaps;
    };
    const row rows[] = {{0, GL_FRONT, 0}, {1, GL_BACK, 1}, {12, GL_FRONT, 0}, {-1, GL_FRONT, 0}};
    for (const row& r : rows) {
        const std::uint64_t before = pg::swap_count(dc());
        {
            variable v(variable::e_type(r.type), dc(), glm::ivec2(8, 8));
            v.begin();
            EXPECT_EQ(integer(GL_DRAW_BUFFER), GLint(r.buffer)) << r.type;
            v.end();
            v.end(false);
        }
        EXPECT_EQ(pg::swap_count(dc()), before + r.swaps) << r.type;
    }
    // A copy draws through its own buffer entry.
    variable original(variable::back_buffer, dc(), glm::ivec2(8, 8));
    variable copy(original);
    EXPECT_EQ(copy.draw_buffers()[0], unsigned(GL_BACK));
    EXPECT_NE(copy.draw_buffers(), original.draw_buffers());
    EXPECT_EQ(pg::swap_count(dc()), swaps + 1);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

    // There are no auxiliary buffers: selecting one leaves the GL's refusal pending.
    aux a(0, glm::ivec2(8, 8));
    EXPECT_EQ(a.draw_buffers()[0], unsigned(GL_AUX0));
    a.begin();
    EXPECT_EQ(glGetError(), GLenum(GL_INVALID_OPERATION));
    variable v(variable::e_type(3), dc(), glm::ivec2(8, 8));
    EXPECT_EQ(v.draw_buffers()[0], unsigned(GL_AUX1));
}

TEST_F(Outputs, RegionsAreInDestinationCoordinates) {
    front f(dc(), glm::ivec4(10, 10, 110, 60));
    EXPECT_EQ(f.xres(), 100);
    EXPECT_EQ(f.yres(), 50);
    const base_subrect all = f.subrect();
    EXPECT_EQ(all.parent(), &f);
    EXPECT_EQ(glm::ivec4(all.x(), all.y(), all.xres(), all.yres()), glm::ivec4(0, 0, 100, 50));
    base_subrect outer = f.subrect(20, 20, 50, 50);
    const base_subrect inner(outer, 5, 5, 10, 10);
    EXPECT_EQ(inner.parent(), &f);
    EXPECT_EQ(glm::ivec4(inner.x(), inner.y(), inner.xres(), inner.yres()), glm::ivec4(5, 5, 10, 10));
    const base_subrect again = outer.subrect(5, 5, 10, 10);
    EXPECT_EQ(glm::ivec4(again.x(), again.y(), again.xres(), again.yres()), glm::ivec4(5, 5, 10, 10));
    base_subrect moved;
    EXPECT_EQ(moved.parent(), nullptr);
    moved.move(inner);
    EXPECT_EQ(moved.parent(), &f);
    EXPECT_FALSE(f < f);
}

TEST_F(Outputs, ScissorAndViewportApplyAtTheNextClear) {
    back b(dc(), glm::ivec2(32, 32));
    b = glm::vec3(0, 0, 0);
    b.scissor_rect() = glm::ivec4(4, 4, 8, 8);
    b.scissor_enabled() = true;
    EXPECT_EQ(b.scissor_rect().get(), glm::ivec4(4, 4, 8, 8));
    EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));  // not yet
    b = glm::vec3(1, 1, 1);
    EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));
    EXPECT_EQ(pixel(GL_BACK, 5, 5)[0], 255);
    EXPECT_EQ(pixel(GL_BACK, 8, 8)[0], 0);  // right and top edges exclusive
    EXPECT_EQ(pixel(GL_BACK, 3, 5)[0], 0);
    b.viewport() = glm::ivec4(2, 2, 12, 12);
    GLint v[4];
    glGetIntegerv(GL_VIEWPORT, v);
    EXPECT_EQ(v[2], 32);
    b.scissor_enabled() = false;
    b = glm::vec3(0, 1, 0);
    glGetIntegerv(GL_VIEWPORT, v);
    EXPECT_EQ(glm::ivec4(v[0], v[1], v[2], v[3]), glm::ivec4(2, 2, 10, 10));
    EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
    EXPECT_EQ(pixel(GL_BACK, 20, 20)[1], 255);  // clears ignore the viewport
}

TEST_F(Outputs, CopiesFilterOnlyWhenScaled) {
    back b(dc(), glm::ivec2(64, 64));
    b = glm::vec3(0, 0, 0);
    // Source: a black pixel at (0, 0), a white one at (1, 0).
    b.scissor_rect() = glm::ivec4(1, 0, 2, 1);
    b.scissor_enabled() = true;
    b = glm::vec3(1, 1, 1);
    glDisable(GL_SCISSOR_TEST);  // copies do not apply pending changes
    b.subrect(10, 0, 2, 1) = b.subrect(0, 0, 2, 1);
    EXPECT_EQ(pixel(GL_BACK, 10, 0)[0], 0);
    EXPECT_EQ(pixel(GL_BACK, 11, 0)[0], 255);
    // Twice as wide: filtered, so the middle pixels fall between the two.
    b.subrect(20, 0, 4, 1) = b.subrect(0, 0, 2, 1);
    const int left = pixel(GL_BACK, 21, 0)[0], right = pixel(GL_BACK, 22, 0)[0];
    EXPECT_NEAR(left, 64, 8);
    EXPECT_NEAR(right, 191, 8);

    // A whole destination into another: the back buffer's colour reaches the front.
    front f(dc(), glm::ivec2(64, 64));
    f = glm::vec3(0, 0, 0);
    b.scissor_enabled() = false;
    b = glm::vec3(0, 1, 0);
    f = b;
    EXPECT_TRUE(f.is_active());
    EXPECT_EQ(pixel(GL_FRONT, 40, 40), (std::array<int, 4>{0, 255, 0, 255}));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

struct Drawing : Outputs {
    program::routine::vertex vs{"#version 130\nin vec2 pos; void main() { gl_Position = vec4(pos, 0.0, 1.0); }"};
    program::routine::fragment fs{"#version 130\nuniform vec4 colour; void main() { gl_FragColor = colour; }"};
    program::routine r{vs, fs};
    program::variables v;
    // The corners of the whole viewport, and two triangles over them.
    const glm::vec2 corners[4] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    const glm::vec2 six[6] = {{-1, -1}, {1, -1}, {1, 1}, {-1, -1}, {1, 1}, {-1, 1}};

    void SetUp() override {
        Outputs::SetUp();
        ASSERT_EQ(r.errors(), nullptr) << r.errors();
        v["colour"] = glm::vec4(1, 0, 0, 1);
    }
};

TEST_F(Drawing, TrianglesDrawTheCountOfTheirVar) {
    back b(dc(), glm::ivec2(16, 16));
    b = glm::vec3(0, 0, 0);
    v["pos"] = std::pair<const glm::vec2*, int>(six, 6);
    b = triangles(r, v, "pos");
    EXPECT_EQ(pixel(GL_BACK, 0, 0), (std::array<int, 4>{255, 0, 0, 255}));
    EXPECT_EQ(pixel(GL_BACK, 15, 15), (std::array<int, 4>{255, 0, 0, 255}));
    // Three vertices: the lower right half only.
    b = glm::vec3(0, 0, 0);
    v["three"] = std::pair<const glm::vec2*, int>(six, 3);
    v["pos"] = std::pair<const glm::vec2*, int>(six, 6);
    b = triangles(r, v, "three");
    EXPECT_EQ(pixel(GL_BACK, 14, 1)[0], 255);
    EXPECT_EQ(pixel(GL_BACK, 1, 14)[0], 0);
    // A name that is no var of the set draws nothing.
    b = glm::vec3(0, 0, 0);
    b = triangles(r, v, "missing");
    EXPECT_EQ(pixel(GL_BACK, 8, 8)[0], 0);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(Drawing, IndicesFromAPoolOrFromClientMemory) {
    back b(dc(), glm::ivec2(16, 16));
    v["pos"] = std::pair<const glm::vec2*, int>(corners, 4);
    // Sixteen-bit indices in an index pool.
    memory::index::constant pool;
    array<unsigned short> indices(pool, 6, 1, 1, 1, 0);
    const unsigned short quad[6] = {0, 1, 2, 0, 2, 3};
    pool.subrect(indices.level_entry(0), sizeof quad) = memory::pool_subrect(quad, sizeof quad);
    v["idx"] = indices;
    b = glm::vec3(0, 0, 0);
    b = triangles::indexed(r, v, "idx");
    EXPECT_EQ(pixel(GL_BACK, 1, 14)[0], 255);
    EXPECT_EQ(pixel(GL_BACK, 14, 1)[0], 255);
    GLint bound = 0;
    glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &bound);
    EXPECT_EQ(GLuint(bound), pool.buffer());

    // Client bytes while the pool's buffer is still bound as element array:
    // the address must not be read as an offset into that buffer.
    const unsigned char upper[3] = {0, 2, 3};
    v["idx"] = std::pair<const unsigned char*, int>(upper, 3);
    v["colour"] = glm::vec4(0, 0, 1, 1);
    b = glm::vec3(0, 0, 0);
    b = triangles::indexed(r, v, "idx");
    EXPECT_EQ(pixel(GL_BACK, 1, 14), (std::array<int, 4>{0, 0, 255, 255}));
    EXPECT_EQ(pixel(GL_BACK, 14, 1)[2], 0);
    const unsigned int wide[3] = {0, 1, 2};
    v["idx"] = std::pair<const unsigned int*, int>(wide, 3);
    b = triangles::indexed(r, v, "idx");
    EXPECT_EQ(pixel(GL_BACK, 14, 1)[2], 255);

    // Indices of no index type draw nothing.
    const float floats[6] = {0, 1, 2, 0, 2, 3};
    v["idx"] = std::pair<const float*, int>(floats, 6);
    b = glm::vec3(0, 0, 0);
    b = triangles::indexed(r, v, "idx");
    EXPECT_EQ(pixel(GL_BACK, 8, 8)[2], 0);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(Drawing, DrawingBeginsItsDestinationAndEndsThePrevious) {
    const std::uint64_t swaps = pg::swap_count(dc());
    back first(dc(), glm::ivec2(16, 16));
    front second(dc(), glm::ivec2(16, 16));
    first.begin();
    v["pos"] = std::pair<const glm::vec2*, int>(six, 6);
    second = triangles(r, v, "pos");
    EXPECT_FALSE(first.is_active());
    EXPECT_TRUE(second.is_active());
    EXPECT_EQ(pg::swap_count(dc()), swaps + 1);
    EXPECT_EQ(pixel(GL_FRONT, 3, 3)[0], 255);
    // The generic primitive takes its mode from the program: none without a
    // geometry stage, which the GL refuses.
    const primitive generic(r, v, "pos");
    EXPECT_EQ(generic.mode(), 0xFFFFFFFFu);
    EXPECT_EQ(triangles(r, v, "pos").mode(), unsigned(GL_TRIANGLES));
    EXPECT_EQ(quad_strip::indexed(r, v, "pos").mode(), unsigned(GL_QUAD_STRIP));
    second = generic;
    EXPECT_EQ(glGetError(), GLenum(GL_INVALID_ENUM));

    // With a geometry stage that reads points, the generic primitive draws points.
    program::routine::geometry gs({"#version 150\nlayout(points) in; layout(points, max_vertices = 1) out;\n"
                                   "void main() { gl_Position = gl_in[0].gl_Position; EmitVertex(); }"},
                                  GL_POINTS, GL_POINTS);
    program::routine with_points(vs, gs, fs);
    ASSERT_EQ(with_points.errors(), nullptr) << with_points.errors();
    const primitive points_of(with_points, v, "pos");
    EXPECT_EQ(points_of.mode(), unsigned(GL_POINTS));
    const glm::vec2 centre[1] = {{0.0625f, 0.0625f}};  // the middle of pixel (8, 8)
    v["pos"] = std::pair<const glm::vec2*, int>(centre, 1);
    v["colour"] = glm::vec4(0, 1, 0, 1);
    second = glm::vec3(0, 0, 0);
    second = primitive(with_points, v, "pos");
    EXPECT_EQ(pixel(GL_FRONT, 8, 8), (std::array<int, 4>{0, 255, 0, 255}));
    EXPECT_EQ(pixel(GL_FRONT, 3, 3)[1], 0);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

}  // namespace
}  // namespace Kelvo::OpenGL::output
