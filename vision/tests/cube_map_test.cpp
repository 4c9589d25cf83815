// Cube-map addressing: the worked directions and positions, the tie rules of
// the major axis, the neighbour table and the round trip over every texel.
#include <gtest/gtest.h>

#include "vision/cube_map.h"

namespace {

using Zurudezave::Optic::cube_map;

TEST(cube_map, worked_values_and_ties)
{
    // Size 64 gives the numbers below: along a face, texel u maps to 64 - 2u or 2u - 64, so 32
    // maps to 0, and the major axis has length 63.
    const cube_map c(64);
    EXPECT_EQ(c.size(), 64);
    int d[3], p[3];
    const int centre[3] = {4, 32, 32};
    c.get_dirn(d, centre);
    EXPECT_EQ(d[0], 0);
    EXPECT_EQ(d[1], 0);
    EXPECT_EQ(d[2], 63);
    const int corner[3] = {0, 0, 0};
    c.get_dirn(d, corner);
    EXPECT_EQ(d[0], 63);
    EXPECT_EQ(d[1], -64);
    EXPECT_EQ(d[2], 64);
    // Naming face 0 forces the projection onto it. Without a face, the next call compares |63|,
    // |-64| and |64| and leaves face 0, because the texel's row and column 0 outreach the major
    // axis.
    c.get_posn(p, d, 0);
    EXPECT_EQ(p[0], 0);
    EXPECT_EQ(p[1], 0);
    EXPECT_EQ(p[2], 0);
    c.get_posn(p, d);
    EXPECT_EQ(p[0], cube_map::positive_z);

    // On equal magnitudes z wins over y and y over x: {5, 5, 5} gives face 4 and {5, 5, 3} gives
    // face 3.
    const struct { int dirn[3]; int face; } ties[] = {
        {{5, 5, 5}, 4}, {{5, 5, 3}, 3}, {{-5, 3, 3}, 1}, {{2, -7, 1}, 2}, {{1, 1, -9}, 5}, {{9, 1, 1}, 0}};
    for (const auto& t : ties) {
        c.get_posn(p, t.dirn);
        EXPECT_EQ(p[0], t.face) << t.dirn[0] << " " << t.dirn[1] << " " << t.dirn[2];
    }
    // Face 2 takes directions with negative y, as {2, -7, 1} above shows, so its major component
    // is -63.
    const int top_face[3] = {2, 10, 20};
    c.get_dirn(d, top_face);
    EXPECT_EQ(d[1], -63);
}

TEST(cube_map, neighbours)
{
    // Columns are bottom, top, right, left. A row leaves out the face itself and its opposite, the
    // opposites being 0 and 1, 2 and 3, 4 and 5.
    const int expected[6][4] = {{3, 2, 5, 4}, {3, 2, 4, 5}, {4, 5, 0, 1}, {5, 4, 0, 1}, {3, 2, 0, 1}, {3, 2, 1, 0}};
    for (int f = 0; f < 6; ++f) {
        EXPECT_EQ(cube_map::bottom(f), expected[f][0]) << f;
        EXPECT_EQ(cube_map::top(f), expected[f][1]) << f;
        EXPECT_EQ(cube_map::right(f), expected[f][2]) << f;
        EXPECT_EQ(cube_map::left(f), expected[f][3]) << f;
    }
    EXPECT_EQ(cube_map::top(cube_map::positive_y), cube_map::negative_z);
    EXPECT_EQ(cube_map::bottom(cube_map::negative_y), cube_map::negative_z);
}

TEST(cube_map, round_trip_of_every_texel)
{
    for (const int s : {1, 2, 7, 16}) {
        const cube_map c(s);
        for (int f = 0; f < 6; ++f)
            for (int v = 0; v < s; ++v)
                for (int u = 0; u < s; ++u) {
                    const int posn[3] = {f, u, v};
                    int d[3], back[3];
                    c.get_dirn(d, posn);
                    // For size 1 neither check runs, since u and v stay 0; that size just calls
                    // get_dirn.
                    if (s > 1) {
                        c.get_posn(back, d, f);
                        ASSERT_EQ(back[1], u) << s << " " << f;
                        ASSERT_EQ(back[2], v) << s << " " << f;
                    }
                    // Column 0 and row 0 reach past the face's extent; the rest come back.
                    if (u > 0 && v > 0) {
                        c.get_posn(back, d);
                        ASSERT_EQ(back[0], f) << s << " " << u << " " << v;
                        ASSERT_EQ(back[1], u);
                        ASSERT_EQ(back[2], v);
                    }
                }
    }
}

}  // namespace
