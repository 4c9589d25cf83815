#include "kelvo/opengl/query.h"

#include "kelvo/opengl/device.h"
#include "kelvo/opengl/gl.h"

#include <gtest/gtest.h>

#include <chrono>
#include <type_traits>
#include <utility>

namespace Kelvo::OpenGL::query {
namespace {

static_assert(!std::is_copy_constructible_v<timer> && !std::is_copy_assignable_v<timer>);
static_assert(std::is_nothrow_move_constructible_v<timer> && std::is_nothrow_move_assignable_v<timer>);
static_assert(!std::is_copy_constructible_v<fence> && std::is_move_constructible_v<fence>);
static_assert(!std::is_copy_constructible_v<occlusion>);

struct Queries : ::testing::Test {
    device d;
    void SetUp() override {
        ASSERT_FALSE(d.error());
        glViewport(0, 0, 64, 64);
        glDisable(GL_SCISSOR_TEST);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    // Two triangles covering the viewport.
    static void draw_full() {
        glBegin(GL_TRIANGLES);
        glVertex2f(-1, -1), glVertex2f(1, -1), glVertex2f(1, 1);
        glVertex2f(-1, -1), glVertex2f(1, 1), glVertex2f(-1, 1);
        glEnd();
    }
};

TEST_F(Queries, CountingQueriesAgreeOnADraw) {
    occlusion samples;
    primitives_generated prims;
    samples.begin();
    prims.begin();
    samples.begin();  // a running query goes on
    draw_full();
    prims.end();
    EXPECT_EQ(unsigned(samples), 64u * 64u);  // ends it, then waits for it
    EXPECT_EQ(int(samples), 64 * 64);
    EXPECT_EQ(unsigned(prims), 2u);  // one per triangle
    EXPECT_TRUE(prims.available());

    // The occlusion kinds share one slot of the GL, so they run one at a time.
    any_pixels_drawn any;
    any.begin();
    draw_full();
    EXPECT_EQ(unsigned(any), 1u);
    // A draw that covers nothing: no pixel, no sample.
    for (const base* q : {static_cast<const base*>(&any), static_cast<const base*>(&samples)}) {
        q->begin();
        glBegin(GL_TRIANGLES);
        glVertex2f(2, 2), glVertex2f(3, 2), glVertex2f(3, 3);
        glEnd();
        q->end();
        EXPECT_EQ(unsigned(*q), 0u);
    }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(Queries, AQueryNeverBegunReadsZeroWithoutGl) {
    occlusion q;
    q.end();
    EXPECT_TRUE(q.available());
    EXPECT_EQ(unsigned(q), 0u);
    // Deleting the name behind it shows that no GL call is made any more.
    const GLuint id = q.id();
    glDeleteQueries(1, &id);
    EXPECT_EQ(unsigned(q), 0u);
    EXPECT_TRUE(q.available());
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(Queries, ElapsedTimeAndTimestampsIncrease) {
    time_elapsed elapsed;
    timer t0, t1;
    t0();
    elapsed.begin();
    for (int i = 0; i < 50; ++i) draw_full();
    elapsed.end();
    t1();
    EXPECT_GT(unsigned(elapsed), 0u);
    const unsigned long long a = t0, b = t1;
    EXPECT_GT(a, 0u);
    EXPECT_GT(b, a);
    EXPECT_TRUE(t1.available());
    // Moving hands the name over once.
    timer moved(std::move(t1));
    EXPECT_EQ(t1.id(), 0u);
    EXPECT_TRUE(glIsQuery(moved.id()));
    t0 = std::move(moved);
    EXPECT_EQ(static_cast<unsigned long long>(t0), b);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(Queries, FencesWaitPollAndMove) {
    fence unstarted;
    EXPECT_TRUE(unstarted.cpu_wait(0, true));
    fence none;
    EXPECT_FALSE(none.gpu_wait());  // no sync: nothing sent to GL
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

    fence f;
    for (int i = 0; i < 20; ++i) draw_full();
    f.start();
    ASSERT_TRUE(f.has_sync());
    const auto before = std::chrono::steady_clock::now();
    f.cpu_wait(0, true);  // a poll returns at once, whatever it finds
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(500));
    EXPECT_TRUE(f.cpu_wait(5'000'000'000ull, true));
    EXPECT_TRUE(f.cpu_wait(0, false));
    EXPECT_TRUE(f.gpu_wait());

    fence g(std::move(f));
    EXPECT_FALSE(f.has_sync());
    EXPECT_TRUE(g.has_sync());
    EXPECT_TRUE(g.cpu_wait(0, false));  // the signalled state moves along
    g.start();                          // replaces the sync object
    EXPECT_TRUE(g.cpu_wait(5'000'000'000ull, false));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

}  // namespace
}  // namespace Kelvo::OpenGL::query
