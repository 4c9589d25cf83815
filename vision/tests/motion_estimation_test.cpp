// Motion estimation: A = B stays at the identity, a known whole-pixel shift
// of a smooth texture is found, flat pictures do not move, and nothing is
// printed or written without a debug folder.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>

#include <unistd.h>

#include "platform/testing/temp_dir.h"
#include "vision/motion_estimation.h"

namespace {

using Kelvo::Bitmaps::bitmap;
using Kelvo::Bitmaps::pixel_y_u8;
using Zurudezave::Optic::motion::estimation;

// A smooth texture, optionally shifted right by dx and down by dy:
// B(x + dx, y + dy) = A(x, y).
bitmap<pixel_y_u8> texture(int w, int h, int dx = 0, int dy = 0)
{
    bitmap<pixel_y_u8> b(w, h, 16);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double u = x - dx, v = y - dy;
            const double t = 128 + 50 * std::sin(u / 9.0) * std::cos(v / 11.0) + 30 * std::sin((u + 2 * v) / 17.0);
            b(x, y).y = static_cast<std::uint8_t>(std::lround(t));
        }
    return b;
}

TEST(motion_estimation, identity_flat_and_shift)
{
    unsetenv("ZAV_OPTIC_DEBUG_DIR");
    const auto a = texture(160, 120);
    testing::internal::CaptureStdout();
    const estimation same(a, a);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(same.e(), 1.0f);
    EXPECT_EQ(same.s(), 0.0f);
    EXPECT_EQ(same.tx(), 0.0f);
    EXPECT_EQ(same.ty(), 0.0f);
    EXPECT_EQ(same.energy(), 0.0f);
    EXPECT_EQ(same.iterations(), 1);

    bitmap<pixel_y_u8> flat(64, 48, 16);
    flat = pixel_y_u8{90};
    bitmap<pixel_y_u8> other(64, 48, 16);
    other = pixel_y_u8{140};
    const estimation still(flat, other);
    EXPECT_EQ(still.tx(), 0.0f);
    EXPECT_EQ(still.e(), 1.0f);

    for (const auto& shift : {std::pair{3, 0}, {-2, 4}}) {
        const estimation m(a, texture(160, 120, shift.first, shift.second));
        EXPECT_NEAR(m.tx(), shift.first, 0.5f) << shift.first << " " << shift.second;
        EXPECT_NEAR(m.ty(), shift.second, 0.5f);
        EXPECT_NEAR(m.e(), 1.0f, 0.01f);
        EXPECT_NEAR(m.s(), 0.0f, 0.01f);
        EXPECT_LE(m.iterations(), estimation::max_iterations);
    }
}

TEST(motion_estimation, debug_output_only_in_the_debug_folder)
{
    // A fresh folder, so that only this run's picture can be found there.
    const platform::testing::temp_dir dir;
    setenv("ZAV_OPTIC_DEBUG_DIR", dir.path().c_str(), 1);
    testing::internal::CaptureStdout();
    const estimation m(texture(64, 48), texture(64, 48, 1, 0));
    const std::string out = testing::internal::GetCapturedStdout();
    unsetenv("ZAV_OPTIC_DEBUG_DIR");
    EXPECT_FALSE(out.empty());
    EXPECT_TRUE(std::filesystem::exists(dir.file("motion_00.png")));
}

}  // namespace
