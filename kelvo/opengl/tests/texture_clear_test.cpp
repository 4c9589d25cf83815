// Texture clears: only the box changes; integer types are cleared too.
#include "kelvo/opengl/array_all.h"
#include "kelvo/opengl/gl.h"
#include "kelvo/opengl/tests/texture_environment.h"
#include "kelvo/opengl/texture.h"

#include <gtest/gtest.h>

#include <cstring>

namespace Kelvo::OpenGL {
namespace {

using testing::take_error;

// A texture of the type filled with 0x11 bytes in every level.
texture_all filled(int id, int x, int y, int z, int levels) {
    texture_all t(id, x, y, z, levels, 0);
    array_all ones(id, x, y, z, levels, 0);
    for (int l = 0; l < ones.no_mipmap_levels(); ++l)
        std::memset(ones(0, 0, 0, l), 0x11, std::size_t(ones.size_in_bytes(l)));
    t = ones;
    return t;
}

TEST(TextureClear, OnlyTheBoxBecomesZero) {
    struct row {
        const char* what;
        int id, x, y, z;
        int bx, by, bz, bw, bh, bd, level;
    };
    const row rows[] = {
        {"2D columns 8..23 of rows 4, 5", 69, 64, 32, 1, 8, 4, 0, 16, 2, 1, 0},
        {"3D inner box", 43, 9, 7, 5, 1, 2, 1, 3, 3, 2, 0},
        {"integer r_ui32", 47, 13, 7, 1, 2, 1, 0, 5, 3, 1, 0},
        {"integer bgra_i16", 19, 13, 7, 1, 0, 0, 0, 13, 1, 1, 0},
        {"cube face +Y of level 1", 69, 8, 8, -6, 0, 0, 2, 4, 4, 1, 1},
        {"level 2 of a chain", 60, 16, 16, 1, 1, 1, 0, 2, 2, 1, 2},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        texture_all t = filled(r.id, r.x, r.y, r.z, 0);
        t.subrect(r.bx, r.by, r.bz, r.bw, r.bh, r.bd, r.level).clear();
        EXPECT_EQ(take_error(), GLenum(GL_NO_ERROR));
        array_all back(t);
        const int bytes = pixel_types::element_bytes(r.id);
        for (int l = 0; l < back.no_mipmap_levels(); ++l)
            for (int z = 0; z < back.zres(l); ++z)
                for (int y = 0; y < back.yres(l); ++y)
                    for (int x = 0; x < back.xres(l); ++x) {
                        const bool inside = l == r.level && x >= r.bx && x < r.bx + r.bw && y >= r.by &&
                                            y < r.by + r.bh && z >= r.bz && z < r.bz + r.bd;
                        for (int b = 0; b < bytes; ++b)
                            ASSERT_EQ(back(x, y, z, l)[b], inside ? 0 : 0x11)
                                << "level " << l << " at " << x << "," << y << "," << z;
                    }
    }
}

TEST(TextureClear, WholeTexturesAndWhatIsNotCleared) {
    texture_all chain = filled(73, 8, 4, 1, 0);  // rgba ui32
    chain.clear();
    EXPECT_EQ(take_error(), GLenum(GL_NO_ERROR));
    array_all back(chain);
    for (int l = 0; l < back.no_mipmap_levels(); ++l)
        for (std::uint64_t i = 0; i < back.size_in_bytes(l); ++i) ASSERT_EQ(back(0, 0, 0, l)[i], 0);

    texture_all none(6, 4, 4, 1, 1, 0);
    none.clear();
    none.subrect().clear();
    texture_all_subrect().clear();
    EXPECT_EQ(take_error(), GLenum(GL_NO_ERROR));

    // Without the entry points nothing is cleared and nothing is reported.
    texture_all kept = filled(69, 4, 4, 1, 1);
    {
        testing::without_entry_point a(glClearTexImage);
        testing::without_entry_point b(glClearTexSubImage);
        kept.clear();
        kept.subrect().clear();
    }
    array_all still(kept);
    EXPECT_EQ(still(3, 3, 0)[3], 0x11);
    EXPECT_EQ(take_error(), GLenum(GL_NO_ERROR));
}

}  // namespace
}  // namespace Kelvo::OpenGL
