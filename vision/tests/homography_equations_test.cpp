// The homography fitter: empty system, scaling, exact quads, weight 0, reset.
#include <gtest/gtest.h>

#include <glm/mat3x3.hpp>

#include "vision/homography_equations.h"

namespace {

using Zurudezave::Optic::perspective;

glm::vec2 apply(const glm::mat3& m, glm::vec2 p)
{
    // glm matrices are indexed by column, then row, so m[2][0] is the x translation and m[0][2] a
    // perspective term. The division by q.z is what makes the mapping projective.
    const glm::vec3 q = m * glm::vec3(p, 1.0f);
    return {q.x / q.z, q.y / q.z};
}

TEST(perspective, empty_system_gives_the_corner_one)
{
    const glm::mat3 m = perspective();
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r) EXPECT_EQ(m[c][r], (c == 2 && r == 2) ? 1.0f : 0.0f) << c << r;
}

TEST(perspective, scaling_and_quads)
{
    perspective p;
    const float w = 640, h = 480, s = 2.0f, t = 1.5f;
    p += {{0, 0}, {0, 0}};
    p += {{w, 0}, {s * w, 0}};
    p += {{0, h}, {0, t * h}};
    p += {{w, h}, {s * w, t * h}};
    const glm::mat3 m = p;
    EXPECT_NEAR(m[0][0], s, 1e-5);
    EXPECT_NEAR(m[1][1], t, 1e-5);
    // The tolerances follow the units: a translation is in pixels, while a perspective term is
    // multiplied by coordinates up to 640 and must be far closer to 0.
    EXPECT_NEAR(m[2][0], 0, 1e-3);
    EXPECT_NEAR(m[0][1], 0, 1e-5);
    EXPECT_NEAR(m[0][2], 0, 1e-8);
    EXPECT_NEAR(m[1][2], 0, 1e-8);
    EXPECT_EQ(m[2][2], 1.0f);

    const glm::vec2 from[4] = {{0, 0}, {100, 0}, {0, 100}, {100, 100}};
    // No affine map fits this quad: the first three corners would put the fourth at (230 - 4 - 12,
    // 31 + 190 - 7) = (214, 214), not (260, 240), so the perspective terms must be solved too.
    const glm::vec2 to[4] = {{12, 7}, {230, 31}, {-4, 190}, {260, 240}};
    perspective q;
    for (int i = 0; i < 4; ++i) q.add(1.0f, {from[i], to[i]});
    q.add(0.0f, {{50, 50}, {1e4f, -1e4f}});  // weight 0 changes nothing
    const glm::mat3 quad = q;
    for (int i = 0; i < 4; ++i) {
        const glm::vec2 got = apply(quad, from[i]);
        EXPECT_NEAR(got.x, to[i].x, 1e-3) << i;
        EXPECT_NEAR(got.y, to[i].y, 1e-3) << i;
    }
    q.reset();
    const glm::mat3 empty = q;
    EXPECT_EQ(empty[0][0], 0.0f);
}

}  // namespace
