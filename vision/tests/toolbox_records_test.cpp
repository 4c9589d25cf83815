// The toolbox's records: defaults, the hot-spot tables, copies and moves, and
// the corner threshold's steering.
#include <gtest/gtest.h>

#include "vision/corner_detection.h"
#include "vision/hot_spots.h"
#include "vision/object_tracking.h"
#include "vision/object_tracking_2.h"
#include "vision/hot_spots_data.h"
#include "vision/object_tracking_2_data.h"
#include "vision/ocr_records.h"
#include "vision/homography_equations.h"
#include "vision/spot_detection.h"

namespace {

using namespace Zurudezave::Optic;

TEST(toolbox_records, hot_spots_defaults_and_tables)
{
    const hot_spots_data d;
    EXPECT_FALSE(d.enabled());
    // 0.627451 is 160 / 255.
    EXPECT_FLOAT_EQ(d.color().b(), 0.627451f);
    EXPECT_EQ(d.threshold(), 64);
    EXPECT_EQ(d.size_spots(), 8);
    // Eight points on the unit circle, 45 degrees apart, starting 22.5 degrees from the y axis:
    // spot i is at (sin a, cos a) with a = 22.5 + 45 i. The tolerance below absorbs differences in
    // the last printed digit.
    const glm::vec2 positions[8] = {{0.382683f, 0.92388f},   {0.92388f, 0.382683f},   {0.92388f, -0.382683f},
                                    {0.382683f, -0.92388f},  {-0.382684f, -0.923879f}, {-0.92388f, -0.382683f},
                                    {-0.923879f, 0.382684f}, {-0.382683f, 0.92388f}};
    // Fully saturated hues in steps of 45 degrees: i = 1 is hue 45, which is red 1 and green 0.75.
    const glm::vec3 colours[8] = {{1, 0, 0}, {1, 0.75f, 0}, {0.5f, 1, 0}, {0, 1, 0.25f},
                                  {0, 1, 1}, {0, 0.25f, 1}, {0.5f, 0, 1}, {1, 0, 0.75f}};
    for (int i = 0; i < 8; ++i) {
        EXPECT_FALSE(d.spots(i).enabled());
        EXPECT_FLOAT_EQ(d.spots(i).size(), 0.03f);
        EXPECT_NEAR(d.spots(i).posn().x, positions[i].x, 2e-6f) << i;
        EXPECT_NEAR(d.spots(i).posn().y, positions[i].y, 2e-6f) << i;
        const glm::vec3 c = hot_spots_data::preview_color(i);
        EXPECT_NEAR(glm::length(c - colours[i]), 0.0f, 1e-6f) << i;
    }
    const hot_spots_info info;
    EXPECT_EQ(info.size_detected(), 8);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(info.detected(i), 0);
}

TEST(toolbox_records, second_tracker_and_spot_detector_defaults)
{
    const object_tracking_2_data d;
    EXPECT_FALSE(d.enabled());
    // 0.078431375 is 20 / 255.
    EXPECT_FLOAT_EQ(d.tolerance(), 0.078431375f);
    EXPECT_FLOAT_EQ(d.color().g(), 137.0f / 255.0f);

    spot_detection s;
    EXPECT_EQ(s.threshold_low(), 32);
    EXPECT_EQ(s.threshold_high(), 128);
    EXPECT_EQ(s.spotsize(), 2048);
    // Fills the list directly, so that copying and moving have something to carry without running
    // a detection.
    s.m_spot_positions.emplace_back(1.0f, 2.0f);
    const spot_detection copy(s);
    EXPECT_EQ(copy.spot_positions().size(), 1u);
    spot_detection moved(std::move(s));
    EXPECT_EQ(moved.spot_positions().size(), 1u);
    // A move must empty the source, while the copy made before it keeps its own entry.
    EXPECT_TRUE(s.spot_positions().empty());
}

TEST(toolbox_records, corner_threshold_steps_and_limits)
{
    // moved is what steer++ returns. It reports that the count lies outside the targets, not that
    // the stored value changed: 700 at the limit of 200 returns true with 200 kept, and 500 at 1
    // returns false although 1 is lifted to 2.
    struct case_t {
        int count, start, stored;
        bool moved;
    } cases[] = {
        {700, 200, 200, true},  // above the upper target at the limit
        {500, 1, 2, false},     // between the targets, lifted to the lower limit
        {100, 70, 69, true},
        {601, 70, 71, true},
        {400, 70, 70, false},
    };
    for (const auto& c : cases) {
        corner::detection d;
        corner::threshold steer(d);
        d.no_features = c.count;
        // Set after steer was built, so the step has to work on the detection itself and not on
        // values taken at construction.
        d.threshold() = c.start;
        EXPECT_EQ(steer++, c.moved) << c.count << " " << c.start;
        EXPECT_EQ(d.threshold(), c.stored) << c.count << " " << c.start;
        EXPECT_EQ(static_cast<int>(d), c.count);
    }
    // The comparison with OpenCV's FAST depends on both numbers: it passes 70 as the threshold and
    // drops corners within 8 pixels of the border.
    EXPECT_EQ(corner::detection().threshold(), 70);
    EXPECT_EQ(corner::detection::edge_size, 8);
}

TEST(toolbox_records, perspective_move_exchanges_and_ocr_frames)
{
    perspective a, b;
    a.m_a[1][2] = 3.0;
    b.m_b[7] = 5.0;
    // Move assignment swaps the two sets of equations, so b ends up with the 3.0 that a held.
    a = std::move(b);
    EXPECT_EQ(a.m_b[7], 5.0);
    EXPECT_EQ(b.m_a[1][2], 3.0);
    a.reset();
    EXPECT_EQ(a.m_b[7], 0.0);

    const ocr::scoreboard board;
    EXPECT_EQ(board.frame().xres(), 1280);
    EXPECT_EQ(board.frame()(5, 7).a, 255);
    EXPECT_EQ(board.frame()(5, 7).r, 0);
    // The last corner is the bottom right one; together with the output size it gives the default
    // scaling from 640 x 480.
    EXPECT_EQ(board.corners[3], glm::vec2(640.0f, 480.0f));
    const ocr::normalize n;
    EXPECT_EQ(n.frame().xres(), 64);
    EXPECT_EQ(n.frame().stride_in_bytes() % 16, 0);
}

}  // namespace

namespace {

TEST(toolbox_records, constants_shared_with_the_object_tracker)
{
    using namespace Zurudezave::Optic;
    EXPECT_EQ(hot_spots::g_rgb_to_ycbcr, object_tracking::g_rgb_to_ycbcr);
    EXPECT_EQ(object_tracking_2::g_rgb_to_ycbcr, object_tracking::g_rgb_to_ycbcr);
    // The first index is the input, with blue at 2 and the constant offset at 3; the second is the
    // output, with Cb at 1 and Cr at 2.
    EXPECT_FLOAT_EQ(object_tracking::g_rgb_to_ycbcr[2][1], 0.439f);  // Cb from blue
    EXPECT_FLOAT_EQ(object_tracking::g_rgb_to_ycbcr[3][2], 0.502f);  // Cr offset
    EXPECT_EQ(hot_spots::g32_M1[0], -1);
    EXPECT_EQ(object_tracking_2::no_directions, 256);
    EXPECT_EQ(object_tracking_2::g_directions[17][1], 0);

    object_tracking_2 a;
    a.tolerance() = 0.5f;
    // b goes through the copy constructor and c through assignment; each must carry the tolerance
    // over.
    object_tracking_2 b(a), c;
    c = a;
    EXPECT_EQ(b.tolerance(), 0.5f);
    EXPECT_EQ(c.tolerance(), 0.5f);
    EXPECT_EQ(hot_spots().threshold(), 64);
}

}  // namespace
