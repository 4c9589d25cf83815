// The piecewise uploader: bands and budgets, and a texture that ends up equal
// to its image.
#include "kelvo/opengl/array_upload.h"

#include "kelvo/opengl/array_all.h"
#include "kelvo/opengl/tests/texture_environment.h"
#include "kelvo/opengl/texture_all.h"

#include <gtest/gtest.h>

#include <cstring>

namespace Kelvo::OpenGL {
namespace {

TEST(ArrayUpload, BudgetsAndBands) {
    struct row {
        const char* what;
        int id, x, y, z, levels;
        int budgets[2];
        int left[2];
        bool done;
        int level, yoffset;
    };
    // A band is a multiple of 16 rows here: 100000 bytes cover 97 full rows of 1024, which becomes
    // 112 rows, or 114688 bytes, and the overdraft is returned as -14688. One call can span
    // levels: the dxt1 chain spends 524288 on level 0, and the 75712 left still start level 1,
    // whose 131072 bytes overdraw by 55360. A finished upload reports the level count as its
    // level.
    const row rows[] = {
        {"rgba ui8 256 x 256", 69, 256, 256, 1, 1, {100000, 0}, {-14688, 0}, false, 0, 112},
        // 16 rows of 1024 rgba f32 pixels: 262144 bytes.
        {"rgba f32 oversized band defers once", 76, 1024, 64, 1, 1, {20000, 20000}, {0, 20000 - 262144}, false, 0, 16},
        {"rgba f32 small budget uploads", 76, 1024, 64, 1, 1, {10000, 0}, {10000 - 262144, 0}, false, 0, 16},
        {"dxt1 1024 chain", 84, 1024, 1024, 1, 0, {600000, 0}, {-55360, 0}, false, 2, 0},
        {"cube 64 in one band", 69, 64, 64, -6, 1, {1000000, 0}, {1000000 - 98304, 0}, true, 1, 0},
        {"1D of 100 bytes", 43, 100, 1, 1, 1, {50, 0}, {-50, 0}, true, 1, 0},
        {"no budget", 69, 16, 16, 1, 1, {0, -5}, {0, -5}, false, 0, 0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        array_all image(r.id, r.x, r.y, r.z, r.levels, 0);
        texture_all texture(r.id, r.x, r.y, r.z, r.levels, 0);
        array_upload upload(image, texture);
        for (int i = 0; i < 2; ++i) {
            // A second budget of 0 means no second call, while a first budget of 0 is passed on to
            // show that it uploads nothing.
            if (r.budgets[i] != 0 || i == 0) {
                EXPECT_EQ(upload(r.budgets[i]), r.left[i]) << "call " << i;
            }
        }
        EXPECT_EQ(bool(upload), r.done);
        EXPECT_EQ(upload.mipmap_level(), r.level);
        EXPECT_EQ(upload.yoffset(), r.yoffset);
    }
    array_all empty(0, 4, 4, 1, 1, 0);
    texture_all none;
    array_upload nothing(empty, none);
    EXPECT_EQ(nothing(123), 123);
    EXPECT_TRUE(nothing);
}

TEST(ArrayUpload, SmallBudgetsFillTheWholeChain) {
    array_all image(60, 37, 29, 3, 0, 0);
    // Multiplying by 3 gives 256 distinct values before the pattern repeats, and adding the level
    // shifts it, so misplaced bands or swapped levels show up in the comparison.
    for (int l = 0; l < image.no_mipmap_levels(); ++l)
        for (std::uint64_t i = 0; i < image.size_in_bytes(l); ++i) image(0, 0, 0, l)[i] = static_cast<unsigned char>(i * 3 + l);
    texture_all texture(60, 37, 29, 3, 0, 0);
    array_upload upload(image, texture);
    int calls = 0;
    // The cap ends the loop if the uploader stops making progress; the assertion after it then
    // fails instead of the test hanging.
    while (!upload && calls < 1000) {
        upload(1500);
        ++calls;
    }
    ASSERT_TRUE(upload);
    EXPECT_GT(calls, 3);
    // Once finished, a call spends nothing and hands the whole budget back.
    EXPECT_EQ(upload(77), 77);
    array_all back(texture);
    for (int l = 0; l < image.no_mipmap_levels(); ++l)
        EXPECT_EQ(std::memcmp(back(0, 0, 0, l), image(0, 0, 0, l), std::size_t(image.size_in_bytes(l))), 0) << l;
    EXPECT_EQ(testing::take_error(), GLenum(GL_NO_ERROR));
}

}  // namespace
}  // namespace Kelvo::OpenGL
