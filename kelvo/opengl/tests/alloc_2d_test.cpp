#include "kelvo/opengl/alloc_2d.h"

#include <gtest/gtest.h>

#include <cmath>

namespace Kelvo::OpenGL::memory {
namespace {

TEST(Alloc2d, PlacesBesideTheFirstAndTakesBack) {
    alloc_2d a(glm::ivec2(256, 256));
    EXPECT_TRUE(std::isnan(a.usage_ratio()));
    EXPECT_TRUE(std::isnan(a.waste_ratio()));
    EXPECT_EQ(a.alloc({10, 10}, {1, 1}), glm::ivec2(0, 0));
    EXPECT_EQ(a.size(), glm::ivec2(10, 10));
    EXPECT_EQ(a.usage_ratio(), 1.0f);
    EXPECT_EQ(a.waste_ratio(), 0.0f);
    // (10, 0) and (0, 10) both fill the box; the first listed wins.
    EXPECT_EQ(a.alloc({10, 10}, {1, 1}), glm::ivec2(10, 0));
    EXPECT_EQ(a.size(), glm::ivec2(20, 10));
    a.free({10, 10});  // no rectangle starts there
    a.free({0, 10});
    EXPECT_EQ(a.size(), glm::ivec2(20, 10));
    a.free({10, 0});
    EXPECT_EQ(a.size(), glm::ivec2(10, 10));
    EXPECT_EQ(a.usage_ratio(), 1.0f);  // 100 of 100 pixels
    a.free({0, 0});
    EXPECT_EQ(a.size(), glm::ivec2(0, 0));
    a.free({0, 0});  // only the seed is left: nothing to remove
    EXPECT_EQ(a.alloc({10, 10}, {1, 1}), glm::ivec2(0, 0));
}

TEST(Alloc2d, EdgesAlignmentAndFailure) {
    struct step {
        glm::ivec2 size, alignment, expected;
    };
    // A placed rectangle ends before the last column and row.
    const step full[] = {{{256, 256}, {1, 1}, alloc_2d::fail()}, {{255, 255}, {1, 1}, {0, 0}}};
    alloc_2d a(glm::ivec2(256, 256));
    for (const step& s : full) EXPECT_EQ(a.alloc(s.size, s.alignment), s.expected);
    EXPECT_EQ(alloc_2d::fail(), glm::ivec2(268435455, 268435455));
    EXPECT_EQ(a.alloc({1, 1}, {1, 1}), alloc_2d::fail());  // nothing changed by a failure
    EXPECT_EQ(a.size(), glm::ivec2(255, 255));

    // Sizes rounded up to the grid: {0, 0, 16, 16}, then (16, 0).
    alloc_2d b(glm::ivec2(256, 256));
    EXPECT_EQ(b.alloc({10, 10}, {16, 16}), glm::ivec2(0, 0));
    EXPECT_EQ(b.size(), glm::ivec2(16, 16));
    EXPECT_EQ(b.alloc({10, 10}, {16, 16}), glm::ivec2(16, 0));
    EXPECT_EQ(b.size(), glm::ivec2(32, 16));

    // Filling a small area row by row, every placement stays inside it and
    // apart from the others; the area runs out rather than overlapping.
    alloc_2d c(glm::ivec2(33, 33));
    int placed = 0;
    std::vector<glm::ivec2> corners;
    for (int i = 0; i < 32; ++i) {
        const glm::ivec2 p = c.alloc({8, 8}, {1, 1});
        if (p == alloc_2d::fail()) break;
        EXPECT_LT(p.x + 8, 33);
        EXPECT_LT(p.y + 8, 33);
        for (const glm::ivec2& q : corners) EXPECT_TRUE(std::abs(p.x - q.x) >= 8 || std::abs(p.y - q.y) >= 8);
        corners.push_back(p);
        ++placed;
    }
    EXPECT_EQ(placed, 16);
    EXPECT_EQ(c.usage_ratio(), 1.0f);
    // A copy is independent of its source.
    alloc_2d d = c;
    d.free(corners.back());
    EXPECT_EQ(c.alloc({8, 8}, {1, 1}), alloc_2d::fail());
    EXPECT_EQ(d.alloc({8, 8}, {1, 1}), corners.back());
}

}  // namespace
}  // namespace Kelvo::OpenGL::memory
